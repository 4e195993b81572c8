// Numbers stored least significant byte first, the order of ZIP, PE, ICO and BMP files and of
// the installer options. Nothing here checks bounds: the callers have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/text.h"

namespace gbsetup {

inline std::uint32_t readLe16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
inline std::uint32_t readLe32(const std::uint8_t* p) { return readLe16(p) | readLe16(p + 2) << 16; }
inline std::uint32_t readLe16(ByteView bytes, std::size_t at) { return readLe16(bytes.data() + at); }
inline std::uint32_t readLe32(ByteView bytes, std::size_t at) { return readLe32(bytes.data() + at); }

inline void writeLe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void writeLe32(std::uint8_t* p, std::uint32_t v) {
    writeLe16(p, v & 0xFFFF);
    writeLe16(p + 2, v >> 16);
}
inline void writeLe16(ByteBuffer& bytes, std::size_t at, std::uint32_t v) { writeLe16(bytes.data() + at, v); }
inline void writeLe32(ByteBuffer& bytes, std::size_t at, std::uint32_t v) { writeLe32(bytes.data() + at, v); }

// Appends to a ByteBuffer or a std::string.
template <typename Bytes>
void appendLe16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<typename Bytes::value_type>(v & 0xFF));
    out.push_back(static_cast<typename Bytes::value_type>((v >> 8) & 0xFF));
}
template <typename Bytes>
void appendLe32(Bytes& out, std::uint32_t v) {
    appendLe16(out, v & 0xFFFF);
    appendLe16(out, v >> 16);
}

}  // namespace gbsetup
