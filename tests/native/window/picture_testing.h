// Byte writers, ImageMagick runs and pixel access shared by the picture tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "package/text.h"
#include "window/picture.h"

namespace gbsetup::testing {

struct ByteWriter {
    ByteBuffer bytes;
    ByteWriter& u8(std::uint32_t v) {
        bytes.push_back(std::uint8_t(v));
        return *this;
    }
    ByteWriter& u16(std::uint32_t v) { return u8(v).u8(v >> 8); }
    ByteWriter& u32(std::uint32_t v) { return u16(v).u16(v >> 16); }
    ByteWriter& raw(const ByteBuffer& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

// 0xAARRGGBB of the pixel, for readable expectations.
inline std::uint32_t pixelAt(const Picture& p, int x, int y) {
    const std::uint8_t* px = &p.bgra[(std::size_t(y) * std::size_t(p.width) + std::size_t(x)) * 4];
    return std::uint32_t(px[3]) << 24 | std::uint32_t(px[2]) << 16 | std::uint32_t(px[1]) << 8 | px[0];
}

inline ByteBuffer readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `convert <netpbm source> <args> <target>` in a fresh folder and returns the target's bytes.
inline ByteBuffer convertPicture(const std::string& netpbm, const std::string& args, const std::string& target) {
    char folder[] = "/tmp/gbsetup-picture-XXXXXX";
    if (mkdtemp(folder) == nullptr) return {};
    const std::string dir = folder;
    std::ofstream(dir + "/source.pnm", std::ios::binary) << netpbm;
    const std::string command = "convert " + dir + "/source.pnm " + args + " " + target.substr(0, target.find(':') + 1) +
                                dir + "/" + target.substr(target.find(':') + 1) + " 2>" + dir + "/log";
    ByteBuffer result;
    if (std::system(command.c_str()) == 0) result = readFile(dir + "/" + target.substr(target.find(':') + 1));
    std::system(("rm -rf " + dir).c_str());
    return result;
}

// Three by two pixels: red, green, blue over white, black, #0A141E.
constexpr const char* kReferencePpm = "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n255 255 255  0 0 0  10 20 30\n";
constexpr std::uint32_t kReferencePixels[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
                                                   {0xFFFFFFFF, 0xFF000000, 0xFF0A141E}};

}  // namespace gbsetup::testing
