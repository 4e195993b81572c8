/*
 * Recognises a picture by its leading bytes, never by a file name, and passes it to the decoder
 * for that format. decodePicture empties the output first and again on failure, so a caller sees a
 * decoded picture or an empty one. makeCanvas checks the dimensions a decoder has read and sets up
 * the output for it.
 */
#include "window/picture.h"

#include "window/picture_decoders.h"

namespace gbsetup {

bool makeCanvas(Picture& out, std::int64_t width, std::int64_t height) {
    // The sides are checked before the product is formed, so width * height cannot overflow.
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide ||
        width * height > kMaxPicturePixels)
        return false;
    // The bytes come zeroed, so a pixel the decoder never writes stays transparent black.
    if (!out.bgra.allocate(std::size_t(width * height) * 4)) {
        out = Picture();
        return false;
    }
    out.width = std::int32_t(width);
    out.height = std::int32_t(height);
    return true;
}

PictureFormat recognisePicture(ByteView b) {
    // The tests below index up to b[5] without further checks.
    if (b.size() < 8) return PictureFormat::None;
    if (b[0] == 'B' && b[1] == 'M') return PictureFormat::Bmp;
    if (b[0] == 0xFF && b[1] == 0xD8) return PictureFormat::Jpeg;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47) return PictureFormat::Png;
    const bool iconHeader = b[0] == 0 && b[1] == 0 && b[3] == 0 && readLe16(b, 4) != 0;
    if (iconHeader && b[2] == 1) return PictureFormat::Icon;
    if (iconHeader && b[2] == 2) return PictureFormat::Cursor;
    if (b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46 && b[3] == 0x38 && (b[4] == 0x37 || b[4] == 0x39) && b[5] == 0x61)
        return PictureFormat::Gif;
    if (b[0] == 0x0A && b[1] <= 5 && b[2] == 1 && b[3] == 8) return PictureFormat::Pcx8;
    if (b[0] == 0x0A && b[1] == 3 && b[2] == 1 && b[3] == 1) return PictureFormat::Pcx1;
    return PictureFormat::None;
}

bool decodePicture(ByteView bytes, Picture& out) {
    out = Picture();
    bool decoded = false;
    switch (recognisePicture(bytes)) {
        case PictureFormat::Bmp: decoded = decodeBmp(bytes, out); break;
        case PictureFormat::Jpeg: decoded = decodeJpeg(bytes, out); break;
        case PictureFormat::Png: decoded = decodePng(bytes, out); break;
        case PictureFormat::Icon:
        case PictureFormat::Cursor: decoded = decodeIconFile(bytes, out); break;
        case PictureFormat::Gif: decoded = decodeGif(bytes, out); break;
        case PictureFormat::Pcx8:
        case PictureFormat::Pcx1: decoded = decodePcx(bytes, out); break;
        case PictureFormat::None: break;
    }
    // A decoder can fail after it has made its canvas, as run-length data that stops early does;
    // the half-filled picture is dropped here.
    if (!decoded) out = Picture();
    return decoded;
}

}  // namespace gbsetup
