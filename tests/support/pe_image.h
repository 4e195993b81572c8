// Test support: a minimal PE image, standing in for the stub.
#pragma once

#include <cstdint>
#include <vector>

namespace gbsetup::testing {

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// A PE32 (or PE32+) file with one section of 0x200 raw bytes at 0x200; 0x400 bytes long.
inline std::vector<std::uint8_t> minimalPeImage(bool pe32Plus = false) {
    std::vector<std::uint8_t> b(0x400, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3c, 0x40);
    b[0x40] = 'P';
    b[0x41] = 'E';
    const std::size_t coff = 0x44;
    put16(b, coff, pe32Plus ? 0x8664 : 0x14c);
    put16(b, coff + 2, 1);                          // one section
    const std::uint32_t optionalSize = pe32Plus ? 240 : 224;
    put16(b, coff + 16, optionalSize);
    const std::size_t optional = coff + 20;
    put16(b, optional, pe32Plus ? 0x20b : 0x10b);
    put32(b, optional + (pe32Plus ? 108 : 92), 16);  // data directories
    const std::size_t section = optional + optionalSize;
    b[section] = '.';
    b[section + 1] = 't';
    put32(b, section + 16, 0x200);  // raw size
    put32(b, section + 20, 0x200);  // raw pointer
    return b;
}

// Sets the security directory, as signing does.
inline void setCertificateTable(std::vector<std::uint8_t>& b, std::uint32_t offset, std::uint32_t size, bool pe32Plus = false) {
    const std::size_t directories = 0x44 + 20 + (pe32Plus ? 112 : 96);
    put32(b, directories + 4 * 8, offset);
    put32(b, directories + 4 * 8 + 4, size);
}

}  // namespace gbsetup::testing
