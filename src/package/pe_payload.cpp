#include "package/pe_payload.h"

#include <algorithm>
#include <cstdint>

#include "package/little_endian.h"

namespace gbsetup {
namespace {

// Offsets come from the file and are added to each other: in the 32-bit installer a
// std::size_t sum can wrap around and pass a bounds check, so all of them are 64-bit.
using Offset = std::uint64_t;

bool fits(ByteWindows& f, Offset at, Offset length) { return at <= f.size() && f.size() - at >= length; }

bool read16(ByteWindows& f, Offset at, std::uint32_t& v) {
    if (!fits(f, at, 2)) return false;
    const ByteView bytes = f.view(static_cast<std::size_t>(at), 2);
    if (bytes.size() != 2) return false;
    v = readLe16(bytes.data());
    return true;
}

bool read32(ByteWindows& f, Offset at, std::uint32_t& v) {
    if (!fits(f, at, 4)) return false;
    const ByteView bytes = f.view(static_cast<std::size_t>(at), 4);
    if (bytes.size() != 4) return false;
    v = readLe32(bytes.data());
    return true;
}

constexpr std::uint32_t kPe32Magic = 0x10b;
constexpr std::uint32_t kPe32PlusMagic = 0x20b;
constexpr std::uint32_t kSecurityDirectory = 4;

}  // namespace

bool readPeLayout(ByteWindows& f, PeLayout& layout) {
    std::uint32_t mz, peOffset, signature, sectionCount, optionalSize, magic;
    if (!read16(f, 0, mz) || mz != 0x5a4d) return false;  // "MZ"
    if (!read32(f, 0x3c, peOffset) || !read32(f, peOffset, signature) || signature != 0x4550) return false;
    const Offset coff = Offset(peOffset) + 4;
    if (!read16(f, coff + 2, sectionCount) || !read16(f, coff + 16, optionalSize)) return false;
    const Offset optional = coff + 20;
    if (!read16(f, optional, magic)) return false;
    Offset directories, directoryCountAt;
    if (magic == kPe32Magic) {
        directoryCountAt = optional + 92;
        directories = optional + 96;
    } else if (magic == kPe32PlusMagic) {
        directoryCountAt = optional + 108;
        directories = optional + 112;
    } else {
        return false;
    }

    const Offset sectionTable = optional + optionalSize;
    Offset end = sectionTable + Offset(sectionCount) * 40;
    if (end > f.size()) return false;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const Offset header = sectionTable + Offset(i) * 40;
        std::uint32_t rawSize, rawPointer;
        if (!read32(f, header + 16, rawSize) || !read32(f, header + 20, rawPointer)) return false;
        if (rawSize == 0) continue;
        const Offset sectionEnd = Offset(rawPointer) + rawSize;
        if (sectionEnd > f.size()) return false;
        if (sectionEnd > end) end = sectionEnd;
    }
    // An image linked without stripping keeps a COFF symbol table and its string table
    // after the sections; they belong to the image, not to the package.
    std::uint32_t symbolTable = 0, symbolCount = 0, stringTableSize = 0;
    if (read32(f, coff + 8, symbolTable) && read32(f, coff + 12, symbolCount) && symbolTable != 0) {
        const Offset strings = Offset(symbolTable) + Offset(symbolCount) * 18;
        if (!read32(f, strings, stringTableSize) || !fits(f, strings, stringTableSize)) return false;
        if (strings + stringTableSize > end) end = strings + stringTableSize;
    }
    layout = PeLayout();
    layout.imageEnd = static_cast<std::size_t>(end);

    std::uint32_t directoryCount = 0, certAt = 0, certSize = 0;
    const bool hasSecurityEntry = read32(f, directoryCountAt, directoryCount) && directoryCount > kSecurityDirectory &&
                                  optionalSize >= (directories - optional) + (kSecurityDirectory + 1) * 8;
    if (hasSecurityEntry) layout.securityEntryAt = static_cast<std::size_t>(directories + kSecurityDirectory * 8);
    if (hasSecurityEntry && read32(f, directories + kSecurityDirectory * 8, certAt) &&
        read32(f, directories + kSecurityDirectory * 8 + 4, certSize) && certAt != 0 && certSize != 0) {
        // The security directory holds a file offset, not a virtual address.
        if (certAt < end || !fits(f, certAt, certSize)) return false;
        layout.certificateStart = certAt;
        layout.certificateSize = certSize;
    }
    return true;
}

bool readPeLayout(ByteView file, PeLayout& layout) {
    WholeView whole(file);
    return readPeLayout(whole, layout);
}

bool findAppendedPackage(ByteWindows& file, std::size_t& offset, std::size_t& size) {
    PeLayout layout;
    if (!readPeLayout(file, layout)) return false;
    const std::size_t stop = layout.certificateStart ? layout.certificateStart : file.size();
    offset = layout.imageEnd;
    size = stop - layout.imageEnd;
    return true;
}

ByteView appendedPackage(ByteView file) {
    WholeView whole(file);
    std::size_t offset = 0, size = 0;
    if (!findAppendedPackage(whole, offset, size)) return ByteView();
    return ByteView(file.data() + offset, size);
}

bool replaceAppended(ByteWindows& file, ByteView appended, ByteBuffer& out) {
    PeLayout layout;
    if (!readPeLayout(file, layout)) return false;
    const ByteView image = file.view(0, layout.imageEnd);
    if (image.size() != layout.imageEnd) return false;
    out.assign(image.begin(), image.end());
    if (layout.securityEntryAt != 0)
        std::fill(out.begin() + layout.securityEntryAt, out.begin() + layout.securityEntryAt + 8, 0);
    out.insert(out.end(), appended.begin(), appended.end());
    return true;
}

}  // namespace gbsetup
