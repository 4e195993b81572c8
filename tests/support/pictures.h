// Test support: picture files written byte by byte or by ImageMagick, and their pixels.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "package/text.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "window/picture.h"

namespace gbsetup::testing {

// 0xAARRGGBB of the pixel, for readable expectations.
inline std::uint32_t pixelAt(const Picture& p, int x, int y) {
    const std::uint8_t* px = &p.bgra[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4];
    return std::uint32_t(px[3]) << 24 | std::uint32_t(px[2]) << 16 | std::uint32_t(px[1]) << 8 | px[0];
}

// Runs `convert <netpbm source> <args> <target>` in a fresh folder and returns the target's bytes.
inline ByteBuffer convertPicture(const std::string& netpbm, const std::string& args, const std::string& target) {
    const TempFolder folder("gbsetup-picture");
    const std::string dir = folder.path().string();
    writeFile(folder / "source.pnm", netpbm);
    const std::string command = "convert " + dir + "/source.pnm " + args + " " +
                                target.substr(0, target.find(':') + 1) + dir + "/" +
                                target.substr(target.find(':') + 1) + " 2>" + dir + "/log";
    if (std::system(command.c_str()) != 0) return {};
    return bytesOf(readFile(folder / target.substr(target.find(':') + 1)));
}

// Three by two pixels: red, green, blue over white, black, #0A141E.
constexpr const char* kReferencePpm = "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n255 255 255  0 0 0  10 20 30\n";
constexpr std::uint32_t kReferencePixels[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                                                  {0xFFFFFFFF, 0xFF000000, 0xFF0A141E}};

// A BMP file with a 40-byte header; `masks` follow the header when given.
inline ByteBuffer bmpFile(std::int32_t width, std::int32_t height, std::uint32_t bitCount, std::uint32_t compression,
                          const std::vector<std::uint32_t>& palette, const ByteBuffer& pixels,
                          const std::vector<std::uint32_t>& masks = {}) {
    const std::uint32_t offBits = 14 + 40 + 4 * std::uint32_t(masks.size() + palette.size());
    ByteWriter w;
    w.u8('B').u8('M').u32(offBits + std::uint32_t(pixels.size())).u32(0).u32(offBits);
    w.u32(40).u32(std::uint32_t(width)).u32(std::uint32_t(height)).u16(1).u16(bitCount).u32(compression);
    w.u32(std::uint32_t(pixels.size())).u32(2835).u32(2835).u32(std::uint32_t(palette.size())).u32(0);
    for (std::uint32_t m : masks) w.u32(m);
    for (std::uint32_t c : palette) w.u32(c);
    return w.raw(pixels).bytes;
}

// An icon entry's DIB, every pixel `argb`; the AND mask marks the left column transparent.
inline ByteBuffer iconDib(std::uint32_t side, std::uint32_t bitCount, std::uint32_t argb) {
    ByteWriter w;
    w.u32(40).u32(side).u32(side * 2).u16(1).u16(bitCount).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
    const std::uint32_t stride = (side * bitCount + 31) / 32 * 4;
    for (std::uint32_t y = 0; y < side; ++y) {
        const std::size_t rowStart = w.bytes.size();
        for (std::uint32_t x = 0; x < side; ++x) {
            w.u8(argb).u8(argb >> 8).u8(argb >> 16);
            if (bitCount == 32) w.u8(argb >> 24);
        }
        while (w.bytes.size() - rowStart < stride) w.u8(0);
    }
    const std::uint32_t maskStride = (side + 31) / 32 * 4;
    for (std::uint32_t y = 0; y < side; ++y) {
        w.u8(0x80);
        for (std::uint32_t i = 1; i < maskStride; ++i) w.u8(0);
    }
    return w.bytes;
}

struct IconEntry {
    ByteBuffer image;
    std::uint32_t side;
    std::uint32_t bitCount;
};

// The file and each entry's offset in it.
struct IconFile {
    ByteBuffer bytes;
    std::vector<std::size_t> offsets;
};

// An icon (type 1) or cursor (type 2) file of the entries, in their order.
inline IconFile iconFile(std::uint32_t type, const std::vector<IconEntry>& entries) {
    IconFile f;
    ByteWriter w;
    w.u16(0).u16(type).u16(std::uint32_t(entries.size()));
    std::size_t offset = 6 + 16 * entries.size();
    for (const IconEntry& e : entries) {
        w.u8(e.side & 0xFF).u8(e.side & 0xFF).u8(0).u8(0).u16(1).u16(e.bitCount);
        w.u32(std::uint32_t(e.image.size())).u32(std::uint32_t(offset));
        f.offsets.push_back(offset);
        offset += e.image.size();
    }
    for (const IconEntry& e : entries) w.raw(e.image);
    f.bytes = w.bytes;
    return f;
}

}  // namespace gbsetup::testing
