/*
 * Reads a ZIP archive held in memory and decides whether the installer can extract it.
 * readArchiveMembers comes first: it finds the end record, walks the central directory, and checks
 * each entry against its local header and the archive's bounds. The other functions take the list
 * it makes: archiveSuitabilityProblem judges names, methods and flags without decoding anything,
 * while checkArchiveData decodes the file members and compares sizes and CRCs. checkArchiveData
 * reads through dataOffset and compressedSize without testing them again, so the list must belong
 * to the same bytes.
 */
#include "packer/zip_reader.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "archive/extract_engine.h"
#include "archive/extract_lzma.h"
#include "archive/zip_format.h"
#include "archive/zip_names.h"
#include "archive/zip_times.h"
#include "package/little_endian.h"
#include "packer/gbk.h"
#include "packer/names.h"

namespace gbsetup::packer {
namespace {

// Dates the installer would refuse read as 0.
std::int64_t dosToUtc(std::uint32_t date, std::uint32_t time) {
    std::int64_t seconds = 0;
    dosTimeToUnixSeconds(static_cast<std::uint16_t>(date), static_cast<std::uint16_t>(time), seconds);
    return seconds;
}

}  // namespace

bool readArchiveMembers(ByteView zip, std::vector<ArchiveMember>& members, std::string& error) {
    if (zip.size() < kEndRecordSize) {
        error = "the archive is too short to be a ZIP file";
        return false;
    }
    // The end record is followed by a comment of at most 65535 bytes, so the search starts at the
    // last place the record fits and steps back no further than that. With a 22-byte record, an
    // archive of 70000 bytes is searched from 69978 down to 4443; a shorter one may be searched
    // down to 0.
    std::size_t eocd = zip.size() - kEndRecordSize;
    const std::size_t lowest = zip.size() > kEndRecordSize + 0xFFFF ? zip.size() - kEndRecordSize - 0xFFFF : 0;
    while (readLe32(zip, eocd) != kEndRecordSignature) {
        if (eocd == lowest) {
            error = "the archive has no end of central directory";
            return false;
        }
        --eocd;
    }
    const std::uint32_t count = readLe16(zip, eocd + 10);
    const std::uint32_t cdSize = readLe32(zip, eocd + 12), cdOffset = readLe32(zip, eocd + 16);
    // These filled-up values are how ZIP says that the real ones stand in a ZIP64 record.
    if (count == 0xFFFF || cdOffset == 0xFFFFFFFF) {
        error = "the archive uses ZIP64, which the installer cannot read";
        return false;
    }
    // The sum is made in size_t, since two 32-bit values could wrap round and pass. The directory
    // must end at or before the end record, which is why the entries below are bounded by eocd.
    if (std::size_t(cdOffset) + cdSize > eocd) {
        error = "the central directory lies outside the archive";
        return false;
    }
    // Filled aside and moved out at the end, so a failure leaves the caller's members as they
    // were.
    std::vector<ArchiveMember> list;
    std::size_t at = cdOffset;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The fixed part must fit before any of its fields are read; the variable part is tested
        // once its three lengths are known.
        if (at + kCentralHeaderSize > eocd || readLe32(zip, at) != kCentralHeaderSignature) {
            error = "central directory entry " + std::to_string(i) + " is damaged";
            return false;
        }
        ArchiveMember m;
        m.flags = readLe16(zip, at + 8);
        m.method = readLe16(zip, at + 10);
        const std::uint32_t dosTime = readLe16(zip, at + 12), dosDate = readLe16(zip, at + 14);
        m.crc = readLe32(zip, at + 16);
        m.compressedSize = readLe32(zip, at + 20);
        m.size = readLe32(zip, at + 24);
        const std::uint32_t nameLength = readLe16(zip, at + 28), extraLength = readLe16(zip, at + 30),
                            commentLength = readLe16(zip, at + 32);
        const std::uint32_t attributes = readLe32(zip, at + 38), localOffset = readLe32(zip, at + 42);
        if (at + kCentralHeaderSize + nameLength + extraLength + commentLength > eocd) {
            error = "central directory entry " + std::to_string(i) + " runs past the directory";
            return false;
        }
        m.name.assign(reinterpret_cast<const char*>(zip.data() + at + kCentralHeaderSize), nameLength);
        // Either the MS-DOS attribute or the Unix mode bit makes a folder; a trailing slash in the
        // name does not count here.
        m.folder = (attributes & kDirectoryAttribute) || (attributes & kUnixDirectoryBit);
        at += kCentralHeaderSize + nameLength + extraLength + commentLength;

        const std::string shown = "member \"" + gbkToUtf8(m.name) + "\"";
        if (std::size_t(localOffset) + kLocalHeaderSize > zip.size() ||
            readLe32(zip, localOffset) != kLocalHeaderSignature) {
            error = shown + ": its local header is missing";
            return false;
        }
        const std::uint32_t localNameLength = readLe16(zip, localOffset + 26),
                            localExtraLength = readLe16(zip, localOffset + 28);
        // Of the name only the length is compared, not the bytes. The extra field's length may
        // differ between the two headers, so it is not compared either.
        if (localNameLength != nameLength || readLe16(zip, localOffset + 8) != m.method ||
            std::size_t(localOffset) + kLocalHeaderSize + localNameLength + localExtraLength > zip.size()) {
            error = shown + ": its local header does not match the central directory";
            return false;
        }
        // The data start after the local header's own name and extra field. With the 30-byte fixed
        // part, a header at 100 with a 5-byte name and a 9-byte extra field puts them at 144.
        m.dataOffset = std::size_t(localOffset) + kLocalHeaderSize + localNameLength + localExtraLength;
        if (m.dataOffset + m.compressedSize > zip.size()) {
            error = shown + ": its data run past the end of the archive";
            return false;
        }
        MemberTimes times;
        readExtendedTimestamp(ByteView(zip.data() + localOffset + kLocalHeaderSize + localNameLength, localExtraLength),
                              times);
        m.modified = times.hasLastWrite ? times.lastWrite : dosToUtc(dosDate, dosTime);
        list.push_back(std::move(m));
    }
    members = std::move(list);
    return true;
}

// The members must stand in central directory order, because the folder rule depends on what came
// before. The first problem found is returned.
std::string archiveSuitabilityProblem(ByteView zip, const std::vector<ArchiveMember>& members) {
    if (members.empty()) return "the archive holds no members";
    if (!passesSignatureTest(zip)) return "the archive does not start with a member's local header";
    std::set<std::string> folders;
    // The names Windows takes for the same file, and the first member seen with its name as read.
    std::map<std::string, std::pair<std::string, std::string>> byWindowsName;
    for (const ArchiveMember& m : members) {
        const std::string shown = "member \"" + gbkToUtf8(m.name) + "\"";
        if (m.method != kMethodStored && m.method != kMethodDeflate && m.method != kMethodLzma &&
            m.method != kMethodSolidLzma2)
            return shown + ": compression method " + std::to_string(m.method) +
                   " (only stored, deflate and LZMA can be installed)";
        // Bit 0 of the flags marks encryption, bit 11 a UTF-8 name.
        if (m.flags & 1) return shown + ": is encrypted";
        if (m.flags & 0x800) return shown + ": its name is marked UTF-8, but the installer reads names as GBK";
        // As the installer reads it: "./a.txt" is "a.txt", "a//b.txt" is "a/b.txt".
        const std::string read = normalizedMemberName(m.name);
        std::string name = read;
        // Without its slash, folder "a/" gets the same key as a file "a", so the two collide
        // below, and the stored folder name matches the prefixes cut from later names.
        if (m.folder && !name.empty() && name.back() == '/') name.pop_back();
        if (const std::string p = memberNameProblem(name); !p.empty()) return shown + ": the name " + gbkToUtf8(p);
        if (!isSafeMemberName(read)) return shown + ": the installer refuses this name";
        // emplace keeps an existing entry, so on a collision `first` points to the earlier member,
        // which the message can then name.
        const auto [first, added] = byWindowsName.emplace(windowsNameKey(name), std::make_pair(m.name, name));
        if (!added) {
            // Three cases: the same raw bytes twice; different bytes read as one name, such as
            // "./a.txt" and "a.txt"; and names that only Windows takes for one, such as "A.txt"
            // and "a.txt".
            const auto& [firstRaw, firstRead] = first->second;
            if (firstRaw == m.name) return shown + ": comes twice";
            return shown + " and member \"" + gbkToUtf8(firstRaw) + "\" " +
                   (firstRead == name ? "name the same file"
                                      : "would be one on Windows, where names that differ only in letter case are "
                                        "the same");
        }
        // Each prefix that ends before a slash is looked up, outermost first: "a/b/c.txt" needs
        // "a", then "a/b". The lookup is exact, so a folder member "A" does not serve for "a".
        for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            if (!folders.count(name.substr(0, slash)))
                return shown + ": no folder member for \"" + gbkToUtf8(name.substr(0, slash)) + "\" comes before it";
        }
        if (m.folder) folders.insert(name);
    }
    return {};
}

namespace {

// Gives the decoder one member's data, with offsets counted from the member's first byte. It tests
// no bounds: a read must stay within the compressedSize that readArchiveMembers checked. The bytes
// are not owned, so the archive must outlive it.
class ViewData : public MemberDataSource {
public:
    explicit ViewData(const std::uint8_t* data) : data_(data) {}
    bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        std::memcpy(buffer, data_ + offset, length);
        return true;
    }

private:
    const std::uint8_t* data_;
};

// Counts and sums what a member gives, refusing more than it declares.
class CheckedOutput : public DecodedSink {
public:
    explicit CheckedOutput(std::uint64_t size) : size_(size) {}
    bool take(const std::uint8_t* data, std::size_t length) override {
        // count never passes size_, so the subtraction cannot wrap, as adding length to count
        // might. With 8 of 10 bytes taken, a piece of 3 is refused and left out of both count and
        // crc.
        if (length > size_ - count) return false;
        count += length;
        crc = crc32_z(crc, data, length);
        return true;
    }
    std::uint64_t count = 0;
    std::uint32_t crc = 0;

private:
    std::uint64_t size_;
};

bool inflateMember(const std::uint8_t* data, const ArchiveMember& m, const std::string& shown, std::uint32_t& crc,
                   std::string& error) {
    // Inflated piece by piece, and stopped as soon as it gives more than it declares:
    // memory stays small whatever the member claims or holds.
    z_stream stream{};
    // Negative window bits mean raw deflate, without the zlib header and checksum, as ZIP stores
    // it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        error = shown + ": cannot start inflating";
        return false;
    }
    // Made only after inflateInit2 succeeded; it frees zlib's state on every return below.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ender(&stream, inflateEnd);
    stream.next_in = const_cast<std::uint8_t*>(data);
    // All the input is given at once. When it runs out before the stream ends, inflate can make no
    // progress and returns Z_BUF_ERROR, which ends the loop and is reported as cut short.
    stream.avail_in = m.compressedSize;
    std::vector<std::uint8_t> piece(1u << 16);
    std::uint64_t inflated = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = piece.data();
        stream.avail_out = static_cast<uInt>(piece.size());
        // Each turn gives at most 64 KiB: a member of 150000 bytes comes as 65536, 65536 and 18928
        // when the pieces are filled.
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = piece.size() - stream.avail_out;
        inflated += got;
        if (inflated > m.size) {
            error = shown + ": gives more than the " + std::to_string(m.size) + " bytes it declares";
            return false;
        }
        crc = crc32_z(crc, piece.data(), got);
    }
    if (result != Z_STREAM_END) {
        error = shown + ": its deflate data are damaged or cut short";
        return false;
    }
    if (inflated != m.size) {
        error = shown + ": gives " + std::to_string(inflated) + " bytes, not the " + std::to_string(m.size) +
                " it declares";
        return false;
    }
    return true;
}

}  // namespace

bool checkArchiveData(ByteView zip, const std::vector<ArchiveMember>& members, std::string& error) {
    // One decoder serves the whole loop, because a solid stream carries its state from one member
    // to the next.
    LzmaDecoding lzma;
    // The declared bytes that the solid members have still to give, the current one included.
    // Solid files of 100, 50 and 30 bytes are decoded with bounds of 180, 80 and 30.
    std::uint64_t solidBound = 0;
    for (const ArchiveMember& m : members)
        if (m.method == kMethodSolidLzma2) solidBound += m.size;
    std::size_t solidEnd = 0;
    for (const ArchiveMember& m : members) {
        if (m.folder) continue;
        const std::string shown = "member \"" + gbkToUtf8(m.name) + "\"";
        const std::uint8_t* data = zip.data() + m.dataOffset;
        std::uint32_t crc = 0;
        if (m.method == kMethodStored) {
            // Equal sizes also keep the CRC below inside the archive, since only compressedSize
            // was checked against its end.
            if (m.compressedSize != m.size) {
                error = shown + ": stored, but its sizes differ";
                return false;
            }
            crc = crc32_z(0, data, m.size);
        } else if (m.method == kMethodDeflate) {
            if (!inflateMember(data, m, shown, crc, error)) return false;
        } else if (m.method == kMethodLzma || m.method == kMethodSolidLzma2) {
            LzmaMember member;
            member.method = m.method;
            member.compressedSize = m.compressedSize;
            member.size = m.size;
            member.solidBound = solidBound;
            if (m.method == kMethodSolidLzma2) {
                // Other members' data may stand between two parts of the stream, so a gap is
                // accepted; a part that starts before the previous one's end is not.
                if (m.dataOffset < solidEnd) {
                    error =
                        shown + ": its part of the solid stream comes before the part of the member listed before it";
                    return false;
                }
                solidEnd = m.dataOffset + m.compressedSize;
                solidBound -= m.size;
            }
            ViewData source(data);
            CheckedOutput output(m.size);
            // The sink refuses a member that gives too much; the count finds one that gives too
            // little.
            if (!lzma.decodeMember(member, source, output) || output.count != m.size) {
                error = shown +
                        ": its LZMA data are damaged, cut short, longer than declared or need a dictionary "
                        "over " +
                        std::to_string(kMaxLzmaDictionary >> 20) + " MiB";
                return false;
            }
            crc = output.crc;
        } else {
            error = shown + ": compression method " + std::to_string(m.method) + " cannot be read";
            return false;
        }
        if (crc != m.crc) {
            error = shown + ": CRC mismatch";
            return false;
        }
    }
    // Asked after the loop, since only then has the last solid member been decoded.
    if (lzma.solidStreamOpen()) {
        error = "the solid stream does not end with its last member: the archive is cut short";
        return false;
    }
    return true;
}

bool isSolidArchive(const std::vector<ArchiveMember>& members) {
    for (const ArchiveMember& m : members)
        if (m.method == kMethodSolidLzma2) return true;
    return false;
}

// Returns string literals, so the caller frees nothing, and the result is never null: an unlisted
// method gives "other".
const char* methodName(std::uint16_t method) {
    switch (method) {
        case kMethodStored: return "stored";
        case kMethodDeflate: return "deflate";
        case kMethodLzma: return "lzma";
        case kMethodSolidLzma2: return "solid";
    }
    return "other";
}

}  // namespace gbsetup::packer
