/*
 * Checks a PNG's size from its first 24 bytes and decodes it with libpng into 8-bit blue, green,
 * red, alpha rows. The size check comes first, so a file outside the limits is refused before
 * libpng is set up. Errors inside libpng jump back to the setjmp in readPng, which returns false,
 * and decodePng then frees the structures on success and failure alike.
 */
#include <png.h>

#include <cstring>

#include "window/picture_decoders.h"

namespace gbsetup {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;

std::uint32_t be32(ByteView b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct PngSource {
    ByteView bytes;
    std::size_t at = 0;
};

// libpng expects the full count, so a shortfall is an error here; png_error does not return, and
// the copy is never reached.
void readFromMemory(png_structp png, png_bytep dest, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (!fitsIn(source->bytes, source->at, count)) png_error(png, "truncated");
    std::memcpy(dest, source->bytes.data() + source->at, count);
    source->at += count;
}

// An error handler must not return to libpng.
void failPng(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePngWarning(png_structp, png_const_charp) {}

// libpng leaves this frame with longjmp on any error: only C objects may live in it.
bool readPng(png_structp png, png_infop info, PngSource* source, Picture& out) {
    // Has to come before the calls that can fail, as the jump needs a live target.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_read_fn(png, source, readFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    // The side limits alone would still let 16384 × 16384 pixels through.
    if (std::int64_t(width) * height > kMaxPicturePixels) return false;
    const int colorType = png_get_color_type(png, info);
    png_set_expand(png);  // palette and low-depth grey to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds opaque alpha where the image has none, which brings each colour type to four bytes per
    // pixel; the row size check below relies on it.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4 || !makeCanvas(out, width, height)) return false;
    // An interlaced image goes over the same rows once per pass, each adding its pixels to those
    // already there.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, &out.bgra[std::size_t(y) * width * 4], nullptr);
    }
    return true;
}

}  // namespace

bool readPngSize(ByteView file, std::int64_t& width, std::int64_t& height) {
    // The signature, then the IHDR chunk's length, type, width and height.
    if (!fitsIn(file, 0, 24) || std::memcmp(file.data(), kPngSignature, 8) != 0 ||
        std::memcmp(file.data() + 12, "IHDR", 4) != 0)
        return false;
    // Bytes 00 00 01 00 give 256.
    width = be32(file, 16);
    height = be32(file, 20);
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

bool decodePng(ByteView file, Picture& out) {
    std::int64_t width, height;
    if (!readPngSize(file, width, height)) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failPng, ignorePngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    PngSource source{file, 0};
    const bool decoded = info != nullptr && readPng(png, info, &source, out);
    // `info` may be null here if its creation failed; `png` still has to be freed.
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return decoded;
}

}  // namespace gbsetup
