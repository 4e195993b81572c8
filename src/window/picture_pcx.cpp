// PCX: a 128-byte header, then run-length scan lines; 8-bit pictures with one plane end with
// a 256-colour palette, 3 planes are red, green and blue lines; 1-bit pictures are black and white.
#include <vector>

#include "window/picture_decoders.h"

namespace gbsetup {
namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 768;
constexpr std::uint8_t kPaletteMarker = 0x0C;
// The highest count that the low six bits of a run code can hold.
constexpr std::size_t kLongestRun = 63;

// Keeps the unfinished run between calls, so one reader must serve all lines of a picture, from
// top to bottom.
class RunLengthReader {
public:
    RunLengthReader(ByteView data, std::size_t at, std::size_t end) : data_(data), at_(at), end_(end) {}

    // Runs may go on from one line into the next, as many writers produce them.
    bool readLine(std::vector<std::uint8_t>& line) {
        for (std::uint8_t& byte : line) {
            // A loop, since the code 0xC0 is a run of length 0: it uses up its value byte, yields
            // nothing, and the next code must be read.
            while (runLeft_ == 0) {
                if (at_ >= end_) return false;
                const std::uint8_t code = data_[at_++];
                // 0x41 stands for itself once, while 0xC5 0x20 gives five bytes of 0x20.
                if ((code & 0xC0) != 0xC0) {
                    runLeft_ = 1;
                    runValue_ = code;
                } else {
                    if (at_ >= end_) return false;
                    runLeft_ = code & 0x3F;
                    runValue_ = data_[at_++];
                }
            }
            byte = runValue_;
            --runLeft_;
        }
        return true;
    }

private:
    ByteView data_;
    std::size_t at_;
    std::size_t end_;
    std::size_t runLeft_ = 0;
    std::uint8_t runValue_ = 0;
};

}  // namespace

bool decodePcx(ByteView file, Picture& out) {
    if (!fitsIn(file, 0, kHeaderSize)) return false;
    const std::uint32_t bitsPerPixel = file[3], planes = file[65], bytesPerLine = readLe16(file, 66);
    // The corners are inclusive: 0 to 639 is 640 wide. Signed 64-bit arithmetic turns swapped
    // corners into a size below 1, which is refused.
    const std::int64_t width = std::int64_t(readLe16(file, 8)) - readLe16(file, 4) + 1;
    const std::int64_t height = std::int64_t(readLe16(file, 10)) - readLe16(file, 6) + 1;
    const bool paletted = bitsPerPixel == 8 && planes == 1;
    const bool rgb = bitsPerPixel == 8 && planes == 3;
    const bool mono = bitsPerPixel == 1 && planes == 1;
    if ((!paletted && !rgb && !mono) || width < 1 || height < 1) return false;
    // Keeps the indexes into `line` below within their plane: 10 pixels of 1 bit do not fit in 1
    // byte (8 < 10) but do in 2.
    if (std::int64_t(bytesPerLine) * 8 < width * bitsPerPixel) return false;

    std::size_t dataEnd = file.size();
    if (paletted) {
        if (file.size() < kHeaderSize + 1 + kPaletteSize || file[file.size() - kPaletteSize - 1] != kPaletteMarker)
            return false;
        // The reader must stop before the marker and palette, or it would take them for runs.
        dataEnd = file.size() - kPaletteSize - 1;
    }
    // Every two bytes of data make at most one run: too little data is refused before allocating.
    const std::uint64_t lineBytes = std::uint64_t(planes) * bytesPerLine;
    // 100 bytes of data allow 50 * 63 + 63 = 3213 bytes of lines; the extra run makes up for the
    // halving's rounding down.
    if (std::uint64_t(height) * lineBytes > std::uint64_t(dataEnd - kHeaderSize) / 2 * kLongestRun + kLongestRun)
        return false;
    if (!makeCanvas(out, width, height)) return false;

    const std::uint8_t* palette = file.data() + file.size() - kPaletteSize;
    RunLengthReader reader(file, kHeaderSize, dataEnd);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
    for (std::int64_t y = 0; y < height; ++y) {
        if (!reader.readLine(line)) return false;
        std::uint8_t* row = &out.bgra[std::size_t(y * width) * 4];
        for (std::int64_t x = 0; x < width; ++x) {
            std::uint8_t* px = row + x * 4;
            if (paletted) {
                // Entries are red, green, blue; index 255 reaches bytes 765 to 767, the last of
                // the file.
                const std::uint8_t* entry = palette + line[std::size_t(x)] * 3;
                px[0] = entry[2];
                px[1] = entry[1];
                px[2] = entry[0];
            } else if (rgb) {
                // The planes follow one another in `line`: with 100 bytes per line, pixel 5 has
                // red at 5, green at 105 and blue at 205.
                px[0] = line[std::size_t(2 * bytesPerLine + x)];
                px[1] = line[std::size_t(bytesPerLine + x)];
                px[2] = line[std::size_t(x)];
            } else {
                // The leftmost pixel is the highest bit: pixel 10 is bit 5 of byte 1.
                const bool white = (line[std::size_t(x / 8)] >> (7 - x % 8)) & 1;
                px[0] = px[1] = px[2] = white ? 0xFF : 0;
            }
            px[3] = 0xFF;
        }
    }
    return true;
}

}  // namespace gbsetup
