// Device-independent bitmaps: BMP files and the images inside icon files.
#include <algorithm>
#include <array>

#include "window/picture_decoders.h"

namespace gbsetup {
namespace {

constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kLargestHeaderSize = 124;
constexpr std::size_t kFileHeaderSize = 14;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// Where a colour channel sits in a 16- or 32-bit pixel.
struct Channel {
    int shift = 0;
    int bits = 0;
};

// Turns a mask into shift and width: 0x03E0 gives shift 5 and 5 bits. A zero mask must return
// early, as the first loop would never find a set bit; its width of 0 marks the channel as absent.
Channel channelOf(std::uint32_t mask) {
    Channel c;
    if (mask == 0) return c;
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {  // the lowest run of set bits; stray higher bits are dropped
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

// Scales a channel to 8 bits. Narrow ones are stretched so that their maximum becomes 255: 16 of
// 31 in a 5-bit channel gives 16 * 255 / 31 = 131. Wider ones keep their top 8 bits. A channel
// without a mask yields `absent`, which lets callers choose 0 for colour and 0xFF for alpha.
std::uint8_t channelValue(std::uint32_t pixel, const Channel& c, std::uint8_t absent) {
    if (c.bits == 0) return absent;
    // Shifting a 32-bit value by 32 is undefined, so a full-width mask gets its own case.
    const std::uint32_t top = c.bits >= 32 ? 0xFFFFFFFFu : (1u << c.bits) - 1;
    const std::uint32_t v = (pixel >> c.shift) & top;
    if (c.bits >= 8) return std::uint8_t(v >> (c.bits - 8));
    return std::uint8_t(v * 255 / top);
}

struct DibHeader {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows in the DIB, always positive
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = kRgb;
    Channel red, green, blue, alpha;
    std::array<std::uint8_t, 256 * 4> palette{};  // BGRA; indexes past the table stay opaque black
    std::size_t end = 0;                          // first byte after header, masks and colour table
};

// Reads the header at `at`, then any masks and the colour table, and checks each part against the
// input before reading it. On false, `h` may be partly filled and must not be used.
bool readDibHeader(ByteView b, std::size_t at, DibHeader& h) {
    if (!fitsIn(b, at, 4)) return false;
    h.headerSize = readLe32(b, at);
    std::uint64_t tableEntries = 0;
    std::size_t entrySize = 4;
    std::size_t masksEnd = 0;
    if (h.headerSize == kCoreHeaderSize) {
        if (!fitsIn(b, at, kCoreHeaderSize)) return false;
        h.width = readLe16(b, at + 4);
        h.height = readLe16(b, at + 6);
        h.bitCount = readLe16(b, at + 10);
        // Colour table entries after the 12-byte header are B, G, R without a fourth byte.
        entrySize = 3;
        if (h.bitCount <= 8) tableEntries = 1u << h.bitCount;
        masksEnd = at + kCoreHeaderSize;
    } else if (h.headerSize >= kInfoHeaderSize && h.headerSize <= kLargestHeaderSize) {
        if (!fitsIn(b, at, h.headerSize)) return false;
        h.width = std::int32_t(readLe32(b, at + 4));
        h.height = std::int32_t(readLe32(b, at + 8));
        h.bitCount = readLe16(b, at + 14);
        h.compression = readLe32(b, at + 16);
        const std::uint32_t colorsUsed = readLe32(b, at + 32);
        // A stated colour count is honoured at more than 8 bits too: those entries are not used as
        // colours, but they still have to be skipped to reach the pixels. A count of 0 means the
        // full table, 16 entries at 4 bits.
        tableEntries = colorsUsed != 0 ? colorsUsed : h.bitCount <= 8 ? 1u << h.bitCount : 0;
        masksEnd = at + h.headerSize;
        if (h.compression == kBitfields || h.compression == kAlphaBitfields) {
            // The masks follow the 40-byte part of the header, inside a longer header or after it.
            const std::size_t masksAt = at + kInfoHeaderSize;
            // A header of 56 bytes or more has room for the alpha mask, so it is read there even
            // with plain kBitfields.
            const bool withAlpha = h.compression == kAlphaBitfields || h.headerSize >= kInfoHeaderSize + 16;
            const std::size_t maskBytes = withAlpha ? 16 : 12;
            if (!fitsIn(b, masksAt, maskBytes)) return false;
            h.red = channelOf(readLe32(b, masksAt));
            h.green = channelOf(readLe32(b, masksAt + 4));
            h.blue = channelOf(readLe32(b, masksAt + 8));
            if (withAlpha) h.alpha = channelOf(readLe32(b, masksAt + 12));
            // With a 40-byte header, three masks push the end to at + 52; in a 124-byte header
            // they lie inside, and the end stays at + 124.
            masksEnd = std::max(masksEnd, masksAt + maskBytes);
        }
    } else {
        return false;
    }

    // A negative height marks rows stored top-down. Height is held in 64 bits, so negating even
    // the lowest 32-bit value is fine.
    if (h.width <= 0 || h.height == 0) return false;
    h.topDown = h.height < 0;
    if (h.topDown) h.height = -h.height;
    switch (h.bitCount) {
        case 1:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32: break;
        default: return false;
    }
    // The run-length forms fit one depth each and run bottom-up only, which decodeRunLength relies
    // on.
    switch (h.compression) {
        case kRgb: break;
        case kRle8:
            if (h.bitCount != 8 || h.topDown) return false;
            break;
        case kRle4:
            if (h.bitCount != 4 || h.topDown) return false;
            break;
        case kBitfields:
        case kAlphaBitfields:
            if (h.bitCount != 16 && h.bitCount != 32) return false;
            break;
        default: return false;
    }
    // Without masks the layout is fixed: 5 bits a channel at 16 bits, 8 at 32. Alpha keeps its
    // width of 0, so these pixels come out opaque unless the caller takes alpha from the data.
    if (h.compression == kRgb && h.bitCount == 16) {
        h.red = channelOf(0x7C00);
        h.green = channelOf(0x03E0);
        h.blue = channelOf(0x001F);
    } else if (h.compression == kRgb && h.bitCount == 32) {
        h.red = channelOf(0xFF0000);
        h.green = channelOf(0xFF00);
        h.blue = channelOf(0xFF);
    }

    // Dividing the bytes left, rather than multiplying the entry count, keeps a huge count from
    // overflowing. With 1000 bytes and masksEnd at 54, 946 / 4 allows 236 entries, so a table of
    // 256 is refused.
    if (tableEntries > (b.size() - std::min(b.size(), masksEnd)) / entrySize) return false;
    // Entries beyond what the depth can index are not copied, yet h.end below still counts them.
    const std::size_t used = h.bitCount <= 8 ? std::min<std::size_t>(tableEntries, std::size_t(1) << h.bitCount) : 0;
    for (std::size_t i = 0; i < 256; ++i) h.palette[i * 4 + 3] = 0xFF;
    for (std::size_t i = 0; i < used; ++i) {
        const std::size_t e = masksEnd + i * entrySize;
        h.palette[i * 4] = b[e];
        h.palette[i * 4 + 1] = b[e + 1];
        h.palette[i * 4 + 2] = b[e + 2];
    }
    h.end = masksEnd + std::size_t(tableEntries) * entrySize;
    return true;
}

// Bytes in a row, padded to a multiple of 4: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 * 4
// = 16 bytes.
std::uint64_t rowStride(std::int64_t width, std::uint32_t bitCount) {
    return (std::uint64_t(width) * bitCount + 31) / 32 * 4;
}

// Does no bounds check: x and y must lie inside the canvas.
void putPixel(Picture& out, std::int64_t x, std::int64_t y, const std::uint8_t* bgra) {
    std::uint8_t* p = &out.bgra[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4];
    p[0] = bgra[0];
    p[1] = bgra[1];
    p[2] = bgra[2];
    p[3] = bgra[3];
}

// Uncompressed or bit-field rows; `rows` may be fewer than the header's (icons).
void decodeRows(ByteView b, const DibHeader& h, std::size_t at, std::int64_t rows, bool alphaFromData, Picture& out) {
    // Reads the rows unchecked; the caller has already made sure that `rows` strides fit from `at`
    // and that the canvas has h.width by `rows` pixels.
    const std::size_t stride = std::size_t(rowStride(h.width, h.bitCount));
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::uint8_t* src = b.data() + at + std::size_t(row) * stride;
        const std::int64_t y = h.topDown ? row : rows - 1 - row;
        for (std::int64_t x = 0; x < h.width; ++x) {
            std::uint8_t px[4] = {0, 0, 0, 0xFF};
            switch (h.bitCount) {
                case 1:
                case 4:
                case 8: {
                    const std::size_t bit = std::size_t(x) * h.bitCount;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit
                    // 12: byte 1, shift 8 - 4 - 4 = 0, the low half. The palette has 256 entries,
                    // so no index can run past it.
                    const unsigned index = (src[bit / 8] >> (8 - h.bitCount - bit % 8)) & ((1u << h.bitCount) - 1);
                    putPixel(out, x, y, &h.palette[index * 4]);
                    continue;
                }
                case 24:
                    px[0] = src[x * 3];
                    px[1] = src[x * 3 + 1];
                    px[2] = src[x * 3 + 2];
                    break;
                case 16:
                case 32: {
                    const std::uint8_t* s = src + x * (h.bitCount / 8);
                    const std::uint32_t v = h.bitCount == 16 ? readLe16(s) : readLe32(s);
                    px[0] = channelValue(v, h.blue, 0);
                    px[1] = channelValue(v, h.green, 0);
                    px[2] = channelValue(v, h.red, 0);
                    // Icons keep alpha in the top byte without declaring it by a mask;
                    // decodeIconDib decides afterwards whether it means anything.
                    px[3] = alphaFromData && h.bitCount == 32 ? std::uint8_t(v >> 24) : channelValue(v, h.alpha, 0xFF);
                    break;
                }
            }
            putPixel(out, x, y, px);
        }
    }
}

// Run-length rows, bottom-up. Pixels the runs skip stay transparent.
bool decodeRunLength(ByteView b, const DibHeader& h, std::size_t at, Picture& out) {
    const bool fourBits = h.compression == kRle4;
    std::int64_t x = 0, row = 0;
    // x advances even when nothing is drawn, so pixels beyond the right edge are dropped instead
    // of wrapping into the next row.
    auto put = [&](unsigned index) {
        if (x < h.width && row < h.height) putPixel(out, x, h.height - 1 - row, &h.palette[index * 4]);
        ++x;
    };
    while (fitsIn(b, at, 2)) {
        const unsigned count = b[at], value = b[at + 1];
        at += 2;
        if (count > 0) {
            // A run at 4 bits alternates two colours, high half first: count 3 with value 0x12
            // draws 1, 2, 1.
            for (unsigned i = 0; i < count; ++i) put(fourBits ? (i % 2 ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (!fitsIn(b, at, 2)) return false;
            // Moves the position right and up without drawing; `row` counts from the bottom.
            x += b[at];
            row += b[at + 1];
            at += 2;
        } else {
            // Literal pixels, padded to an even byte count: 5 pixels at 4 bits take 3 bytes, and
            // `at` moves on by 4.
            const std::size_t bytes = fourBits ? (value + 1) / 2 : value;
            if (!fitsIn(b, at, bytes)) return false;
            for (unsigned i = 0; i < value; ++i) {
                put(fourBits ? (i % 2 ? b[at + i / 2] & 15 : b[at + i / 2] >> 4) : b[at + i]);
            }
            at += (bytes + 1) & ~std::size_t(1);
        }
        // Once past the top row nothing more can be drawn, so the end marker is not required.
        if (row >= h.height) return true;
    }
    return false;
}

}  // namespace

bool decodeBmp(ByteView file, Picture& out) {
    DibHeader h;
    if (!fitsIn(file, 0, kFileHeaderSize) || !readDibHeader(file, kFileHeaderSize, h)) return false;
    const std::uint32_t offBits = readLe32(file, 10);
    // An offset of 0 means the pixels directly follow the header, masks and colour table.
    const std::size_t pixelsAt = offBits != 0 ? offBits : h.end;
    if (h.compression == kRle8 || h.compression == kRle4) {
        // The length of run-length data is not known beforehand; decodeRunLength checks it as it
        // reads.
        return makeCanvas(out, h.width, h.height) && decodeRunLength(file, h, pixelsAt, out);
    }
    // Sides first, so that the size of the rows cannot overflow.
    if (h.width > kMaxPictureSide || h.height > kMaxPictureSide ||
        !fitsIn(file, pixelsAt, std::size_t(rowStride(h.width, h.bitCount) * std::uint64_t(h.height))) ||
        !makeCanvas(out, h.width, h.height))
        return false;
    decodeRows(file, h, pixelsAt, h.height, false, out);
    return true;
}

namespace {

// An icon image holds its colour rows right after the colour table, then a 1-bit transparency mask
// with as many rows.
struct IconLayout {
    DibHeader header;
    std::int64_t rows = 0;
    std::size_t maskAt = 0;
    std::size_t maskStride = 0;
};

bool readIconLayout(ByteView dib, IconLayout& l) {
    DibHeader& h = l.header;
    if (!readDibHeader(dib, 0, h) || h.headerSize == kCoreHeaderSize) return false;
    if (h.topDown || h.height % 2 != 0 || (h.compression != kRgb && h.compression != kBitfields)) return false;
    // The header's height counts colour and mask rows together: 64 stands for an icon 32 pixels
    // high.
    l.rows = h.height / 2;
    // Sides checked here so that the sizes below cannot overflow.
    if (h.width > kMaxPictureSide || l.rows > kMaxPictureSide) return false;
    const std::uint64_t colourBytes = rowStride(h.width, h.bitCount) * std::uint64_t(l.rows);
    l.maskStride = std::size_t(rowStride(h.width, 1));
    // For 32 by 32 pixels at 4 bits with a 40-byte header and 16 colours, h.end is 104, the colour
    // rows take 16 * 32 = 512 bytes, and the mask starts at 616.
    l.maskAt = h.end + std::size_t(colourBytes);
    return fitsIn(dib, h.end, std::size_t(colourBytes)) && fitsIn(dib, l.maskAt, l.maskStride * std::size_t(l.rows));
}

}  // namespace

bool readIconDibInfo(ByteView dib, IconImageInfo& info) {
    IconLayout l;
    if (!readIconLayout(dib, l)) return false;
    info.width = l.header.width;
    info.height = l.rows;
    info.bitCount = l.header.bitCount;
    return true;
}

bool decodeIconDib(ByteView dib, Picture& out) {
    IconLayout l;
    if (!readIconLayout(dib, l) || !makeCanvas(out, l.header.width, l.rows)) return false;
    decodeRows(dib, l.header, l.header.end, l.rows, true, out);
    bool hasAlpha = false;
    if (l.header.bitCount == 32) {
        // Looks at every fourth byte, the alpha, and stops at the first that is not 0.
        for (std::size_t i = 3; i < out.bgra.size() && !hasAlpha; i += 4) hasAlpha = out.bgra[i] != 0;
    }
    if (hasAlpha) return true;
    // At lower depths, or when all 32-bit alpha is 0 and the icon would be invisible, the mask
    // decides instead. Its rows run bottom-up like the colours, and a set bit makes the pixel
    // transparent.
    for (std::int64_t row = 0; row < l.rows; ++row) {
        const std::uint8_t* mask = dib.data() + l.maskAt + std::size_t(row) * l.maskStride;
        const std::size_t y = std::size_t(l.rows - 1 - row);
        for (std::int64_t x = 0; x < l.header.width; ++x) {
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            out.bgra[(y * std::size_t(out.width) + std::size_t(x)) * 4 + 3] = transparent ? 0 : 0xFF;
        }
    }
    return true;
}

}  // namespace gbsetup
