/*
 * Checks that pictures are recognised by their first bytes and that BMP files are decoded to
 * 32-bit pixels. The BMP inputs come from bmpFile, which takes width, height, bits per pixel,
 * compression, colour table, pixel bytes and masks, apart from one written out as bytes.
 * decodePicture fills a Picture, and expectPixels compares it with rows written as 0xAARRGGBB, top
 * row first. Further tests hold the size limits and require that a refused file leaves the picture
 * empty.
 */
#include <gtest/gtest.h>

#include "support/pictures.h"
#include "window/picture.h"

namespace gbsetup {
namespace {

using testing::bmpFile;
using testing::pixelAt;

TEST(RecognisePicture, FollowsTheSignatureTable) {
    struct Case {
        ByteBuffer bytes;
        PictureFormat format;
    };
    // Eight bytes are needed: BM with six more is a BMP, with five it is nothing. The entry count
    // of icons and cursors is little-endian at offset 4 and must not be 0, so the bytes 0, 1 there
    // mean 256. For PCX the version and the bits per pixel are judged together: version 5 passes
    // with 8 bits but not with 1.
    const Case cases[] = {
        {{'B', 'M', 0, 0, 0, 0, 0, 0}, PictureFormat::Bmp},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}, PictureFormat::Jpeg},
        {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, PictureFormat::Png},
        {{0, 0, 1, 0, 1, 0, 0, 0}, PictureFormat::Icon},
        {{0, 0, 1, 0, 0, 1, 0, 0}, PictureFormat::Icon},    // 256 entries
        {{0, 0, 1, 0, 0, 0, 16, 16}, PictureFormat::None},  // no entries
        {{0, 0, 2, 0, 2, 0, 0, 0}, PictureFormat::Cursor},
        {{0, 0, 2, 0, 0, 0, 0, 0}, PictureFormat::None},
        {{0, 0, 3, 0, 1, 0, 0, 0}, PictureFormat::None},
        {{'G', 'I', 'F', '8', '7', 'a', 1, 0}, PictureFormat::Gif},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, PictureFormat::Gif},
        {{'G', 'I', 'F', '8', '8', 'a', 1, 0}, PictureFormat::None},
        {{'G', 'I', 'F', '8', '9', 'b', 1, 0}, PictureFormat::None},
        {{0x0A, 0, 1, 8, 0, 0, 0, 0}, PictureFormat::Pcx8},
        {{0x0A, 5, 1, 8, 0, 0, 0, 0}, PictureFormat::Pcx8},
        {{0x0A, 6, 1, 8, 0, 0, 0, 0}, PictureFormat::None},
        {{0x0A, 5, 0, 8, 0, 0, 0, 0}, PictureFormat::None},
        {{0x0A, 3, 1, 1, 0, 0, 0, 0}, PictureFormat::Pcx1},
        {{0x0A, 5, 1, 1, 0, 0, 0, 0}, PictureFormat::None},
        {{0x0A, 3, 1, 4, 0, 0, 0, 0}, PictureFormat::None},
        {{'B', 'M', 0, 0, 0, 0, 0}, PictureFormat::None},  // 7 bytes
        {{0xFF, 0xD8}, PictureFormat::None},
        {{}, PictureFormat::None},
        {{'M', 'B', 0, 0, 0, 0, 0, 0}, PictureFormat::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recognisePicture(c.bytes), c.format) << ::testing::PrintToString(c.bytes);
    }
}

// Needs at least one row, and rows of equal length, since only the first one's length is compared
// with the width. A failed ASSERT leaves this function but not the calling test, which goes on
// with its next step.
void expectPixels(const Picture& p, const std::vector<std::vector<std::uint32_t>>& rows) {
    ASSERT_EQ(p.height, std::int32_t(rows.size()));
    ASSERT_EQ(p.width, std::int32_t(rows[0].size()));
    // Makes sure the pixels are there before the loop reads them. The cast comes first so that the
    // product is formed in size_t and not in int.
    ASSERT_EQ(p.bgra.size(), std::size_t(p.width) * p.height * 4);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            EXPECT_EQ(pixelAt(p, x, y), rows[std::size_t(y)][std::size_t(x)]) << "at " << x << "," << y;
        }
    }
}

TEST(DecodeBmp, PalettedRowsAreBottomUpWithPaddedStrides) {
    // 1 bit: 9 pixels a row, so each row fills two bytes and is padded to four.
    const ByteBuffer oneBit = bmpFile(9, 2, 1, 0, {0x000000, 0xFFFFFF},
                                      {0x80, 0x80, 0, 0,    // bottom row: first and ninth white
                                       0x7F, 0x00, 0, 0});  // top row: second to eighth white
    Picture p;
    ASSERT_TRUE(decodePicture(oneBit, p));
    // Bits count from the high end of a byte: 0x80 0x80 sets pixels 0 and 8, and 0x7F 0x00 sets
    // pixels 1 to 7. The seven bits after the ninth pixel are fill.
    const std::uint32_t B = 0xFF000000, W = 0xFFFFFFFF;
    expectPixels(p, {{B, W, W, W, W, W, W, W, B}, {W, B, B, B, B, B, B, B, W}});

    // The high nibble comes first, so 0x12 0x00 gives the indexes 1, 2 and 0; the fourth nibble is
    // fill.
    const ByteBuffer fourBit = bmpFile(3, 1, 4, 0, {0x112233, 0x445566, 0x778899}, {0x12, 0x00, 0, 0});
    ASSERT_TRUE(decodePicture(fourBit, p));
    expectPixels(p, {{0xFF445566, 0xFF778899, 0xFF112233}});
}

TEST(DecodeBmp, TopDownRowsAndBitFields) {
    // 16 bits in 5-6-5, top-down: red, green / blue, white.
    const ByteBuffer pixels = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};
    Picture p;
    // The negative height marks top-down rows, yet the decoded height is 2. A row of two 16-bit
    // pixels fills four bytes and needs no padding. A full field is stretched to 255: 0xF800 holds
    // red 31 of 31 and becomes FF.
    ASSERT_TRUE(decodePicture(bmpFile(2, -2, 16, 3, {}, pixels, {0xF800, 0x07E0, 0x001F}), p));
    expectPixels(p, {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}});

    // 16 bits without fields are 5-5-5; the top bit is unused.
    ASSERT_TRUE(decodePicture(bmpFile(1, 1, 16, 0, {}, {0x1F, 0x80, 0, 0}), p));
    // The bytes 1F 80 read as 0x801F: blue is full, red and green are 0, and the set top bit
    // changes nothing.
    expectPixels(p, {{0xFF0000FF}});
}

TEST(DecodeBmp, ThirtyTwoBitsWithoutAlphaFieldIsOpaque) {
    Picture p;
    ASSERT_TRUE(decodePicture(bmpFile(1, 1, 32, 0, {}, {0x30, 0x20, 0x10, 0x00}), p));
    // The fourth byte is 0, so taking it for alpha would make the pixel invisible. Without an
    // alpha field it is fill, and the pixel gets alpha FF.
    expectPixels(p, {{0xFF102030}});
    // With an alpha field (BI_ALPHABITFIELDS) the alpha is the picture's.
    ASSERT_TRUE(
        decodePicture(bmpFile(1, 1, 32, 6, {}, {0x30, 0x20, 0x10, 0x80}, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), p));
    expectPixels(p, {{0x80102030}});
}

TEST(DecodeBmp, RunLengthEncodedWithDeltasAndAbsoluteRuns) {
    const std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    // RLE8, 4 x 3, bottom-up: row 0 = 1 1 1 2; row 1 = absolute 3 2 1 (padded), the rest skipped;
    // row 2: a delta of two columns, then 2; end of bitmap.
    const ByteBuffer rle8 = {3, 1, 1, 2, 0, 0, 0, 3, 3, 2, 1, 0, 0, 0, 0, 2, 2, 0, 1, 2, 0, 1};
    Picture p;
    ASSERT_TRUE(decodePicture(bmpFile(4, 3, 8, 1, palette, rle8), p));
    // Pixels the codes skip stay 0, which is fully transparent. They differ from palette index 0,
    // which would give opaque black, 0xFF000000.
    const std::uint32_t R = 0xFFFF0000, G = 0xFF00FF00, U = 0xFF0000FF, none = 0;
    expectPixels(p, {{none, none, G, none}, {U, G, R, none}, {R, R, R, G}});

    // RLE4, 6 x 1: a run of 3 alternating 1 and 2, then 3, 3, 3 absolute.
    const ByteBuffer rle4 = {3, 0x12, 0, 3, 0x33, 0x30, 0, 1};
    // The absolute run packs three indexes into 0x33 0x30, with the last nibble as fill. Two bytes
    // are an even number already, so no pad byte stands before the end code 0, 1.
    ASSERT_TRUE(decodePicture(bmpFile(6, 1, 4, 2, palette, rle4), p));
    expectPixels(p, {{R, G, R, U, U, U}});
}

TEST(DecodeBmp, AcceptsTheLargestPictureWithinTheLimits) {
    // 1-bit rows keep the file small: 16384 × 1024 is exactly 16M pixels.
    const ByteBuffer atLimit = bmpFile(16384, 1024, 1, 0, {0, 0xFFFFFF}, ByteBuffer(2048 * 1024, 0xFF));
    Picture p;
    // A row of 16384 one-bit pixels takes 2048 bytes, a multiple of four, so the data needs no
    // padding.
    ASSERT_TRUE(decodePicture(atLimit, p));
    EXPECT_EQ(pixelAt(p, 16383, 1023), 0xFFFFFFFFu);
    // One row more, with its pixel bytes present, so that the pixel count is the ground for
    // refusal. p still holds the large picture from the call before, and the failed call has to
    // empty it.
    EXPECT_FALSE(decodePicture(bmpFile(16384, 1025, 1, 0, {0, 0xFFFFFF}, ByteBuffer(2048 * 1025, 0xFF)), p));
    EXPECT_TRUE(p.bgra.empty());
    EXPECT_EQ(p.width, 0);
}

TEST(DecodeBmp, RefusesHostileFiles) {
    const std::vector<std::uint32_t> gray = {0x000000, 0xFFFFFF};
    // Each row is 6 bytes padded to 8, which makes the 16 pixel bytes. The file cut by one byte
    // therefore lacks only padding and must still be refused.
    const ByteBuffer valid = bmpFile(2, 2, 24, 0, {}, ByteBuffer(16, 0x40));
    // Writes value little-endian into a copy of valid. The file offsets used are 10 for the start
    // of the pixels, 14 for the header size, 18 for the width and 22 for the height.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        ByteBuffer b = valid;
        for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
        return b;
    };
    // Found by the fuzzer: a 44-byte header with bit fields, whose masks were read past its end.
    const ByteBuffer shortHeaderWithMasks = {
        0x42, 0x4D, 0xC6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8A, 0x49, 0x89, 0x00, 0x2C, 0x00,
        0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x03, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x05, 0x00, 0x01, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
    };
    ByteBuffer endlessTable = bmpFile(1, 1, 8, 0, {0}, ByteBuffer(4, 0));
    // Claims 0xFFFFFFFF colours, while 8 bits can address only 256 and the file holds one.
    endlessTable[46] = endlessTable[47] = endlessTable[48] = endlessTable[49] = 0xFF;  // colours used
    struct Case {
        const char* what;
        ByteBuffer bytes;
    };
    // Several values sit where arithmetic goes wrong. A pixel offset of 0xFFFFFFF0 plus 16 pixel
    // bytes wraps to 0 in 32 bits, and INT32_MIN has no positive counterpart in 32 bits. The
    // picture 16385 wide has its full 2052 bytes, so just the width is at fault, and the top-down
    // RLE8 stream is complete, so just the negative height is.
    const Case cases[] = {
        {"huge sides", bmpFile(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, {}, ByteBuffer(64, 0))},
        {"too wide", bmpFile(16385, 1, 1, 0, gray, ByteBuffer(2052, 0))},
        {"height INT32_MIN", bmpFile(1, INT32_MIN, 24, 0, {}, ByteBuffer(4, 0))},
        {"zero width", patched(18, 0)},
        {"negative width", patched(18, 0xFFFFFFFE)},
        {"zero height", patched(22, 0)},
        {"pixels cut short", ByteBuffer(valid.begin(), valid.end() - 1)},
        {"pixels past the end", patched(10, 0xFFFFFFF0)},
        {"header size past the end", patched(14, 0xFFFFFFFF)},
        {"unknown header size", patched(14, 20)},
        {"endless colour table", endlessTable},
        {"2 bits per pixel", bmpFile(1, 1, 2, 0, {0, 0, 0, 0}, ByteBuffer(4, 0))},
        {"RLE8 with 24 bits", bmpFile(1, 1, 24, 1, {}, ByteBuffer(4, 0))},
        {"RLE8 top-down", bmpFile(1, -1, 8, 1, gray, {1, 0, 0, 1})},
        {"RLE8 without an end", bmpFile(4, 4, 8, 1, gray, {4, 1, 0, 0, 4, 1})},
        {"RLE8 absolute run past the end", bmpFile(4, 1, 8, 1, gray, {0, 200, 1, 1})},
        {"RLE8 delta past the end", bmpFile(4, 4, 8, 1, gray, {0, 2, 1})},
        {"bit fields past the end", bmpFile(1, 1, 16, 3, {}, {})},
        {"44-byte header with bit fields", shortHeaderWithMasks},
        {"embedded JPEG", bmpFile(1, 1, 24, 4, {}, ByteBuffer(4, 0))},
    };
    for (const Case& c : cases) {
        Picture p;
        // Old content is put in first, so that the checks after the call show that a refusal
        // clears it.
        p.width = 5;
        ASSERT_TRUE(p.bgra.allocate(4));
        EXPECT_FALSE(decodePicture(c.bytes, p)) << c.what;
        EXPECT_TRUE(p.bgra.empty()) << c.what;
        EXPECT_EQ(p.width, 0) << c.what;
    }
}

}  // namespace
}  // namespace gbsetup
