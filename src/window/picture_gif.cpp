// The first frame of a GIF, on a canvas of the logical screen (grown to hold the frame).
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "window/picture_decoders.h"

namespace gbsetup {
namespace {

// The read position in a GIF held in memory; `at` stays at or below the size of `bytes`, so the
// subtraction in readFromMemory cannot wrap.
struct GifSource {
    ByteView bytes;
    std::size_t at = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* dest, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // Near the end this hands over fewer bytes than wanted, or 0, and giflib takes the short count
    // as a failed read.
    const std::size_t count = std::min<std::size_t>(std::size_t(wanted), source->bytes.size() - source->at);
    std::memcpy(dest, source->bytes.data() + source->at, count);
    source->at += count;
    return int(count);
}

// Closes the handle on every way out of decodeGif, early failures included.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

constexpr int kNoTransparency = -1;

// The transparent colour index of a graphic control extension's data block.
int transparentIndexOf(const GifByteType* block) {
    // The block begins with its own length, so the flags are at 1 and the index at 4: {4, 1, 0, 0,
    // 7} gives 7, while {4, 0, 0, 0, 7} has its flag bit clear and gives none.
    if (block[0] < 4 || (block[1] & 1) == 0) return kNoTransparency;
    return block[4];
}

bool decodeFirstFrame(GifFileType* gif, int transparent, Picture& out) {
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || frame.Width < 1 || frame.Height < 1 || frame.Left < 0 || frame.Top < 0) return false;
    const std::int64_t right = std::int64_t(frame.Left) + frame.Width;
    const std::int64_t bottom = std::int64_t(frame.Top) + frame.Height;
    // A screen 100 wide with a frame 20 wide at 90 gives a canvas 110 wide, so no row written
    // below runs past its edge.
    if (!makeCanvas(out, std::max<std::int64_t>(gif->SWidth, right), std::max<std::int64_t>(gif->SHeight, bottom)))
        return false;

    std::vector<GifPixelType> line(std::size_t(frame.Width));
    // Interlaced lines are stored in four passes: with a height of 10 they come as rows 0, 8, then
    // 4, then 2, 6, then 1, 3, 5, 7, 9.
    static const int kPassStart[] = {0, 4, 2, 1};
    static const int kPassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? kPassStart[pass] : 0, step = frame.Interlace ? kPassStep[pass] : 1;
        for (int y = start; y < frame.Height; y += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return false;
            std::uint8_t* row = &out.bgra[(std::size_t(frame.Top + y) * out.width + std::size_t(frame.Left)) * 4];
            for (int x = 0; x < frame.Width; ++x) {
                const int index = line[std::size_t(x)];
                // Skipped pixels keep the canvas's transparent black. An index at or past
                // ColorCount has no entry in the table to read.
                if (index == transparent || index >= colours->ColorCount) continue;
                const GifColorType& c = colours->Colors[index];
                row[x * 4] = c.Blue;
                row[x * 4 + 1] = c.Green;
                row[x * 4 + 2] = c.Red;
                row[x * 4 + 3] = 0xFF;
            }
        }
    }
    return true;
}

}  // namespace

bool decodeGif(ByteView file, Picture& out) {
    GifSource source{file, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, readFromMemory, &error));
    if (!gif) return false;
    int transparent = kNoTransparency;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            return DGifGetImageDesc(gif.get()) != GIF_ERROR && decodeFirstFrame(gif.get(), transparent, out);
        }
        // The end of the file before an image lands here too, so a GIF without a frame fails.
        if (type != EXTENSION_RECORD_TYPE) return false;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return false;
        // Read before the loop below moves `block` on; a later control extension replaces the
        // value of an earlier one.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) transparent = transparentIndexOf(block);
        // The extension's remaining sub-blocks must be read up to the null one before the next
        // record type can be asked for.
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return false;
        }
    }
}

}  // namespace gbsetup
