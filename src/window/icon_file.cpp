// Icon and cursor files: a directory of entries, each a DIB with an AND mask or a PNG.
#include <algorithm>
#include <vector>

#include "window/picture_decoders.h"

namespace gbsetup {
namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::uint32_t kIconType = 1;
constexpr std::uint32_t kCursorType = 2;

struct IconEntry {
    ByteView image;
    bool png = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bitCount = 0;
};

// The entries whose image lies inside the file and has a usable header; sizes are the images'
// own, not the directory's.
std::vector<IconEntry> usableEntries(ByteView file, std::uint32_t type) {
    std::vector<IconEntry> entries;
    if (!fitsIn(file, 0, kDirectoryHeaderSize) || readLe16(file, 0) != 0 || readLe16(file, 2) != type) return entries;
    const std::size_t count = readLe16(file, 4);
    if (!fitsIn(file, kDirectoryHeaderSize, count * kEntrySize)) return entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = kDirectoryHeaderSize + i * kEntrySize;
        const std::uint32_t size = readLe32(file, e + 8), offset = readLe32(file, e + 12);
        if (!fitsIn(file, offset, size)) continue;
        IconEntry entry;
        entry.image = ByteView(file.data() + offset, size);
        IconImageInfo info;
        if (readPngSize(entry.image, entry.width, entry.height)) {
            entry.png = true;
            entry.bitCount = 32;
        } else if (readIconDibInfo(entry.image, info)) {
            entry.width = info.width;
            entry.height = info.height;
            entry.bitCount = info.bitCount;
        } else {
            continue;
        }
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace

ByteView chooseIconImage(ByteView iconFile, std::int32_t size) {
    // The exact size, else the nearest larger one (scaled down), else the largest smaller one;
    // among equal sizes the most colours, then the earliest entry.
    const IconEntry* best = nullptr;
    std::int64_t bestSide = 0;
    const std::vector<IconEntry> entries = usableEntries(iconFile, kIconType);
    for (const IconEntry& e : entries) {
        const std::int64_t side = std::max(e.width, e.height);
        bool better;
        if (best == nullptr) {
            better = true;
        } else if (side == bestSide) {
            better = e.bitCount > best->bitCount;
        } else if ((side >= size) != (bestSide >= size)) {
            better = side >= size;
        } else {
            better = side >= size ? side < bestSide : side > bestSide;
        }
        if (better) {
            best = &e;
            bestSide = side;
        }
    }
    return best != nullptr ? best->image : ByteView();
}

bool decodeIconFile(ByteView file, Picture& out) {
    const std::uint32_t type = fitsIn(file, 0, 4) ? readLe16(file, 2) : 0;
    if (type != kIconType && type != kCursorType) return false;
    // The largest image, among equal ones the most colours.
    const IconEntry* best = nullptr;
    const std::vector<IconEntry> entries = usableEntries(file, type);
    for (const IconEntry& e : entries) {
        if (best == nullptr || e.width * e.height > best->width * best->height ||
            (e.width * e.height == best->width * best->height && e.bitCount > best->bitCount))
            best = &e;
    }
    if (best == nullptr) return false;
    return best->png ? decodePng(best->image, out) : decodeIconDib(best->image, out);
}

}  // namespace gbsetup
