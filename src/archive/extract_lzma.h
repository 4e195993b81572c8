// The decoding step of LZMA members, over the LZMA SDK's decoder: ZIP's method 14, and the
// solid members whose byte map src/packer/lzma_compression.h gives. The extraction engine and
// the packer's verify share it, so both read these members with the same checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/zip_format.h"

namespace gbsetup {

// General-purpose flag bit 1 of a method 14 member: its stream ends with the end marker.
inline constexpr std::uint16_t kFlagLzmaEndMarker = 2;
// Method 14's header before the stream: the encoder's version (2 bytes), the properties' size
// (2 bytes, always 5), the properties (lc/lp/pb in one byte, the dictionary size in four).
inline constexpr std::size_t kLzmaPropertiesSize = 5;
inline constexpr std::size_t kLzmaHeaderSize = 4 + kLzmaPropertiesSize;
// The most dictionary a member may make the decoder hold: min(its dictionary, the bytes it can
// still produce). The installer's private memory stays within 16 MB with it.
inline constexpr std::uint32_t kMaxLzmaDictionary = 8u << 20;

// A member's stored data, read by offset from its start.
class MemberDataSource {
public:
    virtual ~MemberDataSource() = default;
    virtual bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) = 0;
};

// Takes the decoded bytes in order; false stops the decoding.
class DecodedSink {
public:
    virtual ~DecodedSink() = default;
    virtual bool take(const std::uint8_t* data, std::size_t length) = 0;
};

struct LzmaMember {
    std::uint16_t method = kMethodLzma;  // kMethodLzma or kMethodSolidLzma2
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    // Solid: the sizes of this member and of every solid member after it, added up: the most a
    // stream that starts here can produce, so the most dictionary it can use.
    std::uint64_t solidBound = 0;
};

class LzmaDecoding {
public:
    LzmaDecoding();
    ~LzmaDecoding();
    LzmaDecoding(const LzmaDecoding&) = delete;
    LzmaDecoding& operator=(const LzmaDecoding&) = delete;

    // Decodes one member: exactly its size to `sink`, every stored byte used, a stream ending
    // only where its member does. A solid member continues the open stream, or starts one when
    // none is open. False on any fault, which also closes the solid stream.
    bool decodeMember(const LzmaMember& member, MemberDataSource& data, DecodedSink& sink);

    // Between a solid member that leaves its stream open and the member that ends it.
    bool solidStreamOpen() const;

    // Frees the dictionary unless a solid stream still needs it.
    void releaseDictionary();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace gbsetup
