// The packer's LZMA members, compressed with liblzma; src/archive/extract_lzma.h reads them.
//
// An LZMA member (ZIP method 14, general-purpose flag bit 1 set: the stream ends with the end
// marker) holds, after its local header:
//
//   offset  size  what
//   0       1     liblzma's major version      (the encoder's version, as ZIP's LZMA header has it)
//   1       1     liblzma's minor version
//   2       2     5, the properties' size
//   4       1     lc + 9 * (lp + 5 * pb)
//   5       4     the dictionary size: the file's size, at least 4 KiB, at most 8 MiB
//   9       ...   the LZMA stream, up to and with its end marker
//
// The end marker costs about 5 bytes a member. With it the stream says where it ends, so the
// reader checks that end against the declared size and the last stored byte, besides the CRC.
//
// Solid members (method 0x4753, ours: no ZIP tool reads them) carry one LZMA2 stream shared by
// the files of the archive, one part each, in the order of the archive:
//
//   offset  size  what
//   0       1     the stream's LZMA2 dictionary property (8 MiB: 22), the same in each of its members
//   1       ...   LZMA2 chunks holding exactly this member's bytes (its uncompressed size)
//
//   - the first member of a stream begins with a chunk that resets the dictionary; the others
//     continue the dictionary. The packer codes the stream in blocks of files, in parallel: the
//     first member of each later block begins with a chunk that resets the coder's state (and
//     sets the properties) but keeps the dictionary, which the block's coder was given as its
//     preset; the other members continue the coder's state of the member before;
//   - every member ends at the end of a chunk; the stream's last member ends with LZMA2's end
//     byte 0x00, and no member of the stream follows it;
//   - the members of a stream come one after another in the archive, in the order of their
//     data (other members may stand between them); each has its own CRC-32 and sizes, times and
//     attributes in its headers, as every member has.
//
// The package format is untouched: the archive stays a ZIP whose directory lists every file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gbsetup::packer {

// An LZMA member's data (the map above). False when liblzma fails, with the reason.
bool lzmaMemberData(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out, std::string& error);

// Writes one block of a solid stream, a member at a time. `preset` is the stream's last bytes
// before the block, at most the dictionary's size; an empty one starts the stream. (The block's
// first chunk resets every probability the coder's position selects, so the position need not
// agree with the decoder's.) `variant` picks another match search, for other bytes.
class SolidStreamWriter {
public:
    SolidStreamWriter(const std::uint8_t* preset, std::size_t presetSize, int variant);
    ~SolidStreamWriter();
    SolidStreamWriter(const SolidStreamWriter&) = delete;
    SolidStreamWriter& operator=(const SolidStreamWriter&) = delete;

    // The next member's data for `size` bytes (at least one); `last` ends the stream.
    bool addMember(const std::uint8_t* data, std::size_t size, bool last, std::vector<std::uint8_t>& out,
                   std::string& error);

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace gbsetup::packer
