// Pictures for the cover canvas and the window icon, decoded from the package's bytes.
//
// Every decoder checks dimensions and sizes before it allocates and never reads outside its
// input: a picture is at most 16384 pixels wide or high and at most 16M pixels in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "package/text.h"

namespace gbsetup {

// Pixel bytes whose allocation may fail without an exception: a picture too large for the
// memory left is undecodable, not the end of the installer.
class PixelBytes {
public:
    // Zeroed bytes; false, and empty, when memory is short.
    bool allocate(std::size_t size) {
        bytes_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
        size_ = bytes_ ? size : 0;
        return bytes_ != nullptr;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
    const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
};

// Rows top-down, 4 bytes a pixel: B, G, R, A (straight, not premultiplied, alpha).
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    PixelBytes bgra;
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
