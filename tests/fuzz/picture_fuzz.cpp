// libFuzzer target over the cover picture decoders and the window icon's entry choice.
// Seeds: tests/fuzz/make_picture_seeds.py.
#include <cstddef>
#include <cstdint>

#include "window/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const gbsetup::ByteView bytes(data, size);
    gbsetup::Picture picture;
    if (gbsetup::decodePicture(bytes, picture)) {
        // A decoded picture has at least one pixel and exactly 4 bytes for each: 2 by 3 needs 24.
        // Widening before multiplying keeps the product out of 32-bit arithmetic. A refused
        // picture must be left empty, with both sides 0.
        if (picture.width < 1 || picture.height < 1 ||
            picture.bgra.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
            __builtin_trap();
    } else if (!picture.bgra.empty() || picture.width != 0 || picture.height != 0) {
        __builtin_trap();
    }
    for (const std::int32_t side : {16, 32}) {
        const gbsetup::ByteView image = gbsetup::chooseIconImage(bytes, side);
        // An empty view means no entry was chosen, which is allowed; otherwise the image must lie
        // wholly within the input.
        if (image.empty()) continue;
        if (image.data() < data || image.size() > size || image.data() + image.size() > data + size) __builtin_trap();
    }
    return 0;
}
