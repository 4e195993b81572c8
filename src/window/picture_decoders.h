// What the format decoders of the cover picture share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/little_endian.h"
#include "package/text.h"
#include "window/picture.h"

namespace gbsetup {

constexpr std::int64_t kMaxPictureSide = 16384;
constexpr std::int64_t kMaxPicturePixels = std::int64_t(16) * 1024 * 1024;

// Sizes `out` for width × height pixels, all transparent black; false, allocating nothing,
// when the size is outside the limits or memory is short.
bool makeCanvas(Picture& out, std::int64_t width, std::int64_t height);

inline bool fitsIn(ByteView b, std::size_t at, std::size_t count) { return at <= b.size() && b.size() - at >= count; }

// A DIB as stored in an icon entry: header, palette, colour bits, then the 1-bit AND mask,
// the header's height counting both bitmaps.
bool decodeIconDib(ByteView dib, Picture& out);
struct IconImageInfo {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bitCount = 0;
};
// The size of an icon entry's DIB; false when its header is unusable or its bitmaps do not fit.
bool readIconDibInfo(ByteView dib, IconImageInfo& info);

// The size in a PNG's header; false when the bytes are no PNG or the size exceeds the limits.
bool readPngSize(ByteView file, std::int64_t& width, std::int64_t& height);

bool decodeBmp(ByteView file, Picture& out);
bool decodePng(ByteView file, Picture& out);
bool decodeJpeg(ByteView file, Picture& out);
bool decodeGif(ByteView file, Picture& out);
bool decodePcx(ByteView file, Picture& out);
// The largest image of an icon or cursor file.
bool decodeIconFile(ByteView file, Picture& out);

}  // namespace gbsetup
