// Test support: bytes written and changed by hand, as the formats under test lay them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

#include "package/text.h"

namespace gbsetup::testing {

inline ByteBuffer bytesOf(const std::string& bytes) { return ByteBuffer(bytes.begin(), bytes.end()); }
inline std::string stringOf(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

// Text that compresses well, with no long repeats.
inline std::string countingText(std::size_t size) {
    std::string out;
    for (std::uint32_t i = 0; out.size() < size; ++i) out += "line " + std::to_string(i * 7919u % 100003u) + "\n";
    out.resize(size);
    return out;
}

// Lowercase hexadecimal digits, two a byte, as digest tools print them.
template <class Bytes>
std::string hexOf(const Bytes& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const auto b : bytes) {
        hex += digits[static_cast<std::uint8_t>(b) >> 4];
        hex += digits[static_cast<std::uint8_t>(b) & 15];
    }
    return hex;
}

// `count` bytes that do not compress, the same for the same seed.
inline std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

// Little-endian values written over the bytes at `at` of a std::string or a ByteBuffer.
template <class Bytes>
void put16(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 2; ++i) bytes[at + i] = static_cast<typename Bytes::value_type>(value >> (8 * i));
}
template <class Bytes>
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<typename Bytes::value_type>(value >> (8 * i));
}

// `bytes` with `part` written over them from `at` on; `part` has the type of `bytes`.
template <class Bytes>
Bytes patched(Bytes bytes, std::size_t at, const std::common_type_t<Bytes>& part) {
    for (std::size_t i = 0; i < part.size(); ++i) bytes[at + i] = part[i];
    return bytes;
}

// Appends little-endian values and raw bytes.
struct ByteWriter {
    ByteBuffer bytes;
    ByteWriter& u8(std::uint32_t v) {
        bytes.push_back(std::uint8_t(v));
        return *this;
    }
    ByteWriter& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    ByteWriter& raw(ByteView b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& raw(const std::string& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

}  // namespace gbsetup::testing
