// The ZIP format's fixed numbers, named once for the extraction engine, the packer's writer and
// reader, and the tests: the records' signatures and fixed sizes, the compression methods, and
// the external attributes that mark a folder.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbsetup {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;    // "PK\3\4"
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;  // "PK\1\2"
inline constexpr std::uint32_t kEndRecordSignature = 0x06054b50;      // "PK\5\6", the central directory's end
// The records' sizes before their variable parts (name, extra field, comment).
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodLzma = 14;
// Ours, no ZIP tool's: a member that carries its part of an LZMA2 stream shared by several files.
inline constexpr std::uint16_t kMethodSolidLzma2 = 0x4753;

// External attributes: the MS-DOS directory attribute, and the Unix directory bit (S_IFDIR << 16).
inline constexpr std::uint32_t kDirectoryAttribute = 0x10;
inline constexpr std::uint32_t kUnixDirectoryBit = 0x40000000;

}  // namespace gbsetup
