// Pictures for the cover canvas and the window icon, decoded from the package's bytes.
//
// Every decoder checks dimensions and sizes before it allocates and never reads outside its
// input: a picture is at most 16384 pixels wide or high and at most 16M pixels in all.
#pragma once

#include <cstdint>
#include <vector>

#include "package/text.h"

namespace gbsetup {

// Rows top-down, 4 bytes a pixel: B, G, R, A (straight, not premultiplied, alpha).
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bgra;
};

enum class PictureFormat { None, Bmp, Jpeg, Png, Icon, Cursor, Gif, Pcx8, Pcx1 };

// From the first 8 bytes; fewer than 8 bytes: None.
PictureFormat recognisePicture(ByteView bytes);

// False: undecodable (the canvas then stays empty, `out` is left empty).
bool decodePicture(ByteView bytes, Picture& out);

// For the window icon: the image data (a DIB without file header, or a PNG) of the ICO entry
// best suited to `size` pixels, checked against the file's bounds; empty when the bytes are
// no usable icon file.
ByteView chooseIconImage(ByteView iconFile, std::int32_t size);

}  // namespace gbsetup
