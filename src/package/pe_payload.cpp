/*
 * Works out where a PE executable's own bytes end, so that data appended to it can be found or
 * replaced, and looks up RCDATA resources. readPeLayout walks the headers and fills the PeLayout
 * that the other functions start from. findAppendedPackage takes what lies between the image end
 * and the certificate table, replaceAppended joins the image to new data, and findRcdataResource
 * turns virtual addresses into file offsets through the section table. Header reads go through
 * read16 and read32, which fail on a truncated file.
 */
#include "package/pe_payload.h"

#include <algorithm>
#include <cstdint>

#include "package/little_endian.h"

namespace gbsetup {
namespace {

// Offsets come from the file and are added to each other: in the 32-bit installer a
// std::size_t sum can wrap around and pass a bounds check, so all of them are 64-bit.
using Offset = std::uint64_t;

// The length is compared with what is left after `at`, so nothing is added that could wrap; the
// first test keeps the subtraction from going below zero.
bool fits(ByteWindows& f, Offset at, Offset length) { return at <= f.size() && f.size() - at >= length; }

// The value is decoded at once because the next view() may drop these bytes. The size test catches
// a window that could not be mapped; `v` is then left unchanged.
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
// Indexes into the optional header's data directories, whose entries are 8 bytes each: an address,
// then a size.
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kSecurityDirectory = 4;
constexpr std::uint32_t kRcdataType = 10;

}  // namespace

// On false, `layout` may be untouched or partly filled, so callers must not use it.
bool readPeLayout(ByteWindows& f, PeLayout& layout) {
    std::uint32_t mz, peOffset, signature, sectionCount, optionalSize, magic;
    if (!read16(f, 0, mz) || mz != 0x5a4d) return false;  // "MZ"
    if (!read32(f, 0x3c, peOffset) || !read32(f, peOffset, signature) || signature != 0x4550) return false;
    // The COFF header follows the 4-byte signature and is 20 bytes long; the optional header comes
    // right after it.
    const Offset coff = Offset(peOffset) + 4;
    if (!read16(f, coff + 2, sectionCount) || !read16(f, coff + 16, optionalSize)) return false;
    const Offset optional = coff + 20;
    if (!read16(f, optional, magic)) return false;
    Offset directories, directoryCountAt;
    // PE32+ has wider fields ahead of the directories, which puts the directory count and the
    // directories 16 bytes further on.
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
    // The image reaches at least to the end of its section table. With the PE header at 0x80, a
    // 0xE0-byte optional header and 5 sections, the table starts at 0x178 and `end` at 0x240.
    Offset end = sectionTable + Offset(sectionCount) * 40;
    if (end > f.size()) return false;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const Offset header = sectionTable + Offset(i) * 40;
        std::uint32_t rawSize, rawPointer;
        if (!read32(f, header + 16, rawSize) || !read32(f, header + 20, rawPointer)) return false;
        // A section without file data, such as uninitialised data, takes no room in the file, so
        // its pointer is not looked at.
        if (rawSize == 0) continue;
        const Offset sectionEnd = Offset(rawPointer) + rawSize;
        if (sectionEnd > f.size()) return false;
        // Sections need not lie in the file in table order, so the furthest end is kept.
        if (sectionEnd > end) end = sectionEnd;
    }
    // An image linked without stripping keeps a COFF symbol table and its string table
    // after the sections; they belong to the image, not to the package.
    std::uint32_t symbolTable = 0, symbolCount = 0, stringTableSize = 0;
    if (read32(f, coff + 8, symbolTable) && read32(f, coff + 12, symbolCount) && symbolTable != 0) {
        // Symbol records are 18 bytes and the string table follows them, beginning with its own
        // size, which counts those 4 bytes. 10 symbols at 0x5000 put the strings at 0x50B4.
        const Offset strings = Offset(symbolTable) + Offset(symbolCount) * 18;
        if (!read32(f, strings, stringTableSize) || !fits(f, strings, stringTableSize)) return false;
        if (strings + stringTableSize > end) end = strings + stringTableSize;
    }
    layout = PeLayout();
    layout.imageEnd = static_cast<std::size_t>(end);
    layout.checksumAt = static_cast<std::size_t>(optional + 64);
    layout.sectionTableAt = static_cast<std::size_t>(sectionTable);
    layout.sectionCount = sectionCount;

    std::uint32_t directoryCount = 0, certAt = 0, certSize = 0;
    // An entry counts as present only when the directory count covers it and the optional header
    // is long enough to hold it: for PE32, index 4 needs 96 + 40 = 136 bytes.
    const auto hasDirectory = [&](std::uint32_t index) {
        return read32(f, directoryCountAt, directoryCount) && directoryCount > index &&
               optionalSize >= (directories - optional) + (index + 1) * 8;
    };
    if (hasDirectory(kResourceDirectory) && !read32(f, directories + kResourceDirectory * 8, layout.resourceDirectory))
        return false;
    const bool hasSecurityEntry = hasDirectory(kSecurityDirectory);
    // Recorded even when the entry is zero, since replaceAppended clears it in either case.
    if (hasSecurityEntry) layout.securityEntryAt = static_cast<std::size_t>(directories + kSecurityDirectory * 8);
    if (hasSecurityEntry && read32(f, directories + kSecurityDirectory * 8, certAt) &&
        read32(f, directories + kSecurityDirectory * 8 + 4, certSize) && certAt != 0 && certSize != 0) {
        // The security directory holds a file offset, not a virtual address.
        if (certAt < end || !fits(f, certAt, certSize)) return false;
        // The certificate starts at or after the image end by now, so the subtraction in
        // findAppendedPackage cannot go below zero.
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
    // With the image end at 1000 and a certificate at 5000 in a 6000-byte file, the package is
    // 4000 bytes; padding before the certificate would count too. Nothing appended gives size 0
    // and still true.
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
    // The image is needed in a single view, so this fails when `file` cannot give that many bytes
    // at once. The call may also drop earlier views, so `appended` must not be a window of `file`.
    const ByteView image = file.view(0, layout.imageEnd);
    if (image.size() != layout.imageEnd) return false;
    out.assign(image.begin(), image.end());
    // The certificate table is not copied, so the 8-byte entry with its offset and size must not
    // go on pointing to it.
    if (layout.securityEntryAt != 0)
        std::fill(out.begin() + layout.securityEntryAt, out.begin() + layout.securityEntryAt + 8, 0);
    out.insert(out.end(), appended.begin(), appended.end());
    return true;
}

namespace {

// The file offset of `length` bytes at virtual address `rva`, when they lie in one section's data.
bool rvaToOffset(ByteWindows& f, const PeLayout& layout, Offset rva, Offset length, Offset& offset) {
    for (std::uint32_t i = 0; i < layout.sectionCount; ++i) {
        const Offset header = Offset(layout.sectionTableAt) + Offset(i) * 40;
        std::uint32_t va, rawSize, rawPointer;
        if (!read32(f, header + 12, va) || !read32(f, header + 16, rawSize) || !read32(f, header + 20, rawPointer))
            return false;
        // The bound is the size in the file, as memory beyond it has no bytes there. For a section
        // at 0x3000 with its data at 0x1200, address 0x3100 gives offset 0x1300.
        if (rva < va || rva - va >= rawSize) continue;
        // A range that runs past its section's data is refused, not continued in the next section.
        if (rawSize - (rva - va) < length) return false;
        offset = Offset(rawPointer) + (rva - va);
        return fits(f, offset, length);
    }
    return false;
}

std::uint32_t upper(std::uint32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

// Resource names compare without regard to the case of ASCII letters, as the loader's do.
bool sameResourceName(ByteWindows& f, Offset at, const char* name) {
    // A stored name is a 16-bit count followed by that many UTF-16 units, without a NUL. The final
    // comparison with the count keeps "AB" from matching a stored "ABC".
    std::uint32_t units;
    if (!read16(f, at, units)) return false;
    std::size_t i = 0;
    for (; name[i] != '\0'; ++i) {
        std::uint32_t c;
        if (i >= units || !read16(f, at + 2 + i * 2, c) || upper(c) != upper(static_cast<unsigned char>(name[i])))
            return false;
    }
    return i == units;
}

// The target of the entry with the id, or with the name when `name` is given, or of the first
// entry when `first`, in the directory at `directory` from the tree's root. The target counts
// from the root too; its high bit marks a subdirectory.
bool findEntry(ByteWindows& f, const PeLayout& layout, std::uint32_t directory, std::uint32_t id, const char* name,
               bool first, std::uint32_t& target) {
    const Offset root = layout.resourceDirectory;
    Offset at;
    if (!rvaToOffset(f, layout, root + directory, 16, at)) return false;
    std::uint32_t named, ids;
    // The 16-byte directory header ends with the two counts, named entries and then id entries;
    // the 8-byte entries follow it.
    if (!read16(f, at + 12, named) || !read16(f, at + 14, ids)) return false;
    Offset entries;
    if (!rvaToOffset(f, layout, root + directory + 16, Offset(named + ids) * 8, entries)) return false;
    // `target` is overwritten for each entry looked at, so it has a meaning only when the result
    // is true.
    for (std::uint32_t i = 0; i < named + ids; ++i) {
        std::uint32_t nameField;
        if (!read32(f, entries + i * 8, nameField) || !read32(f, entries + i * 8 + 4, target)) return false;
        bool match = first;
        // The high bit marks an entry with a name; the other bits are the name's offset from the
        // root.
        if (!first && name && (nameField & 0x80000000)) {
            Offset nameAt;
            match =
                rvaToOffset(f, layout, root + (nameField & 0x7FFFFFFF), 2, nameAt) && sameResourceName(f, nameAt, name);
        } else if (!first && !name) {
            match = nameField == id;
        }
        if (match) return true;
    }
    return false;
}

}  // namespace

bool findRcdataResource(ByteWindows& f, const PeLayout& layout, const char* name, FileRange& data) {
    if (layout.resourceDirectory == 0) return false;
    // The bit must be set on the first two targets and clear on the third, so a tree of another
    // depth is refused. The first language listed is taken.
    constexpr std::uint32_t kSubdirectory = 0x80000000;
    std::uint32_t type, named, language;
    // Type, name, language: two directories, then a data entry.
    if (!findEntry(f, layout, 0, kRcdataType, nullptr, false, type) || !(type & kSubdirectory) ||
        !findEntry(f, layout, type & ~kSubdirectory, 0, name, false, named) || !(named & kSubdirectory) ||
        !findEntry(f, layout, named & ~kSubdirectory, 0, nullptr, true, language) || (language & kSubdirectory))
        return false;
    Offset entryAt, offset;
    // The data entry gives a virtual address, not an offset from the resource root, so it goes
    // through rvaToOffset by itself, which also checks that all `size` bytes are in the file.
    std::uint32_t rva, size;
    if (!rvaToOffset(f, layout, Offset(layout.resourceDirectory) + language, 16, entryAt) || !read32(f, entryAt, rva) ||
        !read32(f, entryAt + 4, size) || !rvaToOffset(f, layout, rva, size, offset))
        return false;
    data.offset = static_cast<std::size_t>(offset);
    data.size = size;
    return true;
}

}  // namespace gbsetup
