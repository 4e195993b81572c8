// Test support: small ZIP archives written byte by byte, including the malformed ones no
// archiver would make (wrong CRC, false sizes, shared local headers, inflated bombs).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_format.h"
#include "support/bytes.h"

namespace gbsetup::testing {

struct TestMember {
    std::string name;
    std::string data;
    std::uint16_t method = kMethodDeflate;  // deflates the data; any other writes `stored`, else the data
    std::uint32_t externalAttributes = 0;
    std::uint16_t flags = 0;
    std::uint16_t dosDate = (2020 - 1980) << 9 | 6 << 5 | 15;  // 2020-06-15
    std::uint16_t dosTime = 12 << 11 | 34 << 5 | 56 / 2;       // 12:34:56
    std::string localExtra;
    std::optional<std::uint32_t> crc;                // instead of the data's CRC-32
    std::optional<std::uint32_t> uncompressedSize;   // instead of the data's size
    std::optional<std::size_t> sharesLocalHeaderOf;  // points at an earlier member's local header
    std::optional<std::string> stored;               // the bytes as stored, instead of the data's
};

inline std::uint32_t crcOf(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string rawDeflate(const std::string& data) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The "UT" extra block with the given modification time only.
inline std::string extendedTimestamp(std::int32_t modification) {
    std::string block = "UT";
    const auto m = static_cast<std::uint32_t>(modification);
    block += {5, 0, 1, char(m), char(m >> 8), char(m >> 16), char(m >> 24)};
    return block;
}

struct ArchiveOptions {
    std::optional<std::uint16_t> entryCount;  // instead of the number of members
    std::vector<std::size_t> centralOrder;    // the members' order in the central directory, if not theirs
};

inline std::string writeZip(const std::vector<TestMember>& members, const ArchiveOptions& options = {}) {
    ByteWriter zip;
    std::vector<ByteWriter> centralEntries;
    std::vector<std::uint32_t> headerOffsets;
    for (const TestMember& m : members) {
        const std::string stored = m.stored ? *m.stored : m.method == kMethodDeflate ? rawDeflate(m.data) : m.data;
        const std::uint32_t crc = m.crc.value_or(crcOf(m.data));
        const std::uint32_t size = m.uncompressedSize.value_or(static_cast<std::uint32_t>(m.data.size()));
        // From the flags to the name's length, the local and the central header agree.
        const auto sharedFields = [&](ByteWriter& header) {
            header.u16(m.flags).u16(m.method).u16(m.dosTime).u16(m.dosDate);
            header.u32(crc).u32(static_cast<std::uint32_t>(stored.size())).u32(size);
            header.u16(static_cast<std::uint32_t>(m.name.size()));
        };
        std::uint32_t offset = static_cast<std::uint32_t>(zip.bytes.size());
        if (m.sharesLocalHeaderOf) {
            offset = headerOffsets.at(*m.sharesLocalHeaderOf);
        } else {
            zip.u32(kLocalHeaderSignature);
            zip.u16(20);
            sharedFields(zip);
            zip.u16(static_cast<std::uint32_t>(m.localExtra.size()));
            zip.raw(m.name).raw(m.localExtra).raw(stored);
        }
        headerOffsets.push_back(offset);
        ByteWriter& central = centralEntries.emplace_back();
        central.u32(kCentralHeaderSignature);
        central.u16(20);
        central.u16(20);
        sharedFields(central);
        central.u16(0);
        central.u16(0);
        central.u16(0);
        central.u16(0);
        central.u32(m.externalAttributes);
        central.u32(offset);
        central.raw(m.name);
    }
    ByteWriter central;
    for (std::size_t i = 0; i < centralEntries.size(); ++i)
        central.raw(centralEntries[options.centralOrder.empty() ? i : options.centralOrder.at(i)].bytes);
    const auto centralOffset = static_cast<std::uint32_t>(zip.bytes.size());
    zip.raw(central.bytes);
    const std::uint16_t count = options.entryCount.value_or(static_cast<std::uint16_t>(members.size()));
    zip.u32(kEndRecordSignature);
    zip.u16(0);
    zip.u16(0);
    zip.u16(count);
    zip.u16(count);
    zip.u32(static_cast<std::uint32_t>(central.bytes.size()));
    zip.u32(centralOffset);
    zip.u16(0);
    return stringOf(zip.bytes);
}

}  // namespace gbsetup::testing
