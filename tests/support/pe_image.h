// Test support: small PE images standing in for the stub, laid out byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/bytes.h"

namespace gbsetup::testing {

constexpr std::size_t kCoffHeader = 0x44;
constexpr std::size_t kOptionalHeader = kCoffHeader + 20;

// The smallest image the readers and the resource rebuild accept: headers and one 512-byte code
// section at 0x200, 0x400 bytes in all. PE32 (i386) or PE32+ (x86-64).
inline std::string minimalPe(bool pe32Plus = false) {
    std::string f(0x400, '\0');
    f[0] = 'M';
    f[1] = 'Z';
    put32(f, 0x3c, 0x40);
    f.replace(0x40, 4, std::string("PE\0\0", 4));
    const std::size_t coff = kCoffHeader, opt = kOptionalHeader;
    const std::uint32_t optionalSize = pe32Plus ? 0xF0 : 0xE0;
    put16(f, coff, pe32Plus ? 0x8664 : 0x14c);
    put16(f, coff + 2, 1);  // one section
    put16(f, coff + 16, optionalSize);
    put16(f, coff + 18, pe32Plus ? 0x0022 : 0x0102);  // executable; large addresses or 32-bit
    put16(f, opt, pe32Plus ? 0x20b : 0x10b);
    put32(f, opt + 4, 0x200);    // size of code
    put32(f, opt + 16, 0x1000);  // entry point
    put32(f, opt + 20, 0x1000);  // base of code
    if (pe32Plus) {
        put32(f, opt + 24, 0x40000000);  // image base 0x140000000
        put32(f, opt + 28, 0x1);
    } else {
        put32(f, opt + 28, 0x400000);  // image base
    }
    put32(f, opt + 32, 0x1000);  // section alignment
    put32(f, opt + 36, 0x200);   // file alignment
    put16(f, opt + 40, 4);       // OS version
    put16(f, opt + 48, 4);       // subsystem version
    put32(f, opt + 56, 0x2000);  // size of image
    put32(f, opt + 60, 0x200);   // size of headers
    put16(f, opt + 68, 2);       // GUI
    const std::size_t stack = opt + 72, sizeWidth = pe32Plus ? 8 : 4;
    put32(f, stack, 0x100000);                  // stack reserved
    put32(f, stack + sizeWidth, 0x1000);        // stack committed
    put32(f, stack + 2 * sizeWidth, 0x100000);  // heap reserved
    put32(f, stack + 3 * sizeWidth, 0x1000);    // heap committed
    put32(f, opt + (pe32Plus ? 108 : 92), 16);  // data directories
    const std::size_t section = opt + optionalSize;
    f.replace(section, 5, ".text");
    put32(f, section + 8, 0x200);    // virtual size
    put32(f, section + 12, 0x1000);  // virtual address
    put32(f, section + 16, 0x200);   // raw size
    put32(f, section + 20, 0x200);   // raw pointer
    put32(f, section + 36, 0x60000020);
    f[0x200] = '\xC3';  // ret
    return f;
}

// The PE32 minimalPe() with a resource section after its code: one icon group (id 1) that
// lists one 16 × 16 icon image (id 1), both in the language 0x409.
inline std::string peWithIconGroup() {
    std::string f = minimalPe() + std::string(0x200, '\0');
    const std::size_t coff = kCoffHeader, opt = kOptionalHeader, section = opt + 0xE0 + 40;
    put16(f, coff + 2, 2);               // two sections
    put32(f, opt + 56, 0x3000);          // size of image
    put32(f, opt + 96 + 2 * 8, 0x2000);  // the resource directory
    put32(f, opt + 96 + 2 * 8 + 4, 0xDC);
    f.replace(section, 5, ".rsrc");
    put32(f, section + 8, 0xDC);
    put32(f, section + 12, 0x2000);
    put32(f, section + 16, 0x200);
    put32(f, section + 20, 0x400);
    put32(f, section + 36, 0x40000040);  // initialised data, readable
    const std::size_t r = 0x400;         // the section in the file; offsets below are from its start
    auto directory = [&](std::size_t at, std::vector<std::pair<std::uint32_t, std::uint32_t>> entries) {
        put16(f, r + at + 14, static_cast<std::uint32_t>(entries.size()));  // entries by id
        for (std::size_t i = 0; i < entries.size(); ++i) {
            put32(f, r + at + 16 + i * 8, entries[i].first);
            put32(f, r + at + 16 + i * 8 + 4, entries[i].second);
        }
    };
    directory(0x00, {{3, 0x80000020}, {14, 0x80000050}});  // RT_ICON, RT_GROUP_ICON
    directory(0x20, {{1, 0x80000038}});
    directory(0x38, {{0x409, 0x80}});
    directory(0x50, {{1, 0x80000068}});
    directory(0x68, {{0x409, 0x90}});
    put32(f, r + 0x80, 0x20A0);  // the image: 40 bytes at 0xA0
    put32(f, r + 0x84, 40);
    put32(f, r + 0x90, 0x20C8);  // the group: 20 bytes at 0xC8
    put32(f, r + 0x94, 20);
    put16(f, r + 0xC8 + 2, 1);  // an icon group of one image
    put16(f, r + 0xC8 + 4, 1);
    f[r + 0xCE] = 16, f[r + 0xCF] = 16;
    put16(f, r + 0xD2, 1);   // planes
    put16(f, r + 0xD4, 32);  // bits per pixel
    put32(f, r + 0xD6, 40);  // bytes
    put16(f, r + 0xDA, 1);   // the image's id
    return f;
}

// Sets the security directory of a minimalPe() image, as signing does.
template <class Bytes>
void setCertificateTable(Bytes& image, std::uint32_t offset, std::uint32_t size, bool pe32Plus = false) {
    const std::size_t directories = kOptionalHeader + (pe32Plus ? 112 : 96);
    put32(image, directories + 4 * 8, offset);
    put32(image, directories + 4 * 8 + 4, size);
}

}  // namespace gbsetup::testing
