// Pictures written by ImageMagick at test time, decoded to the pixels they were made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "support/bytes.h"
#include "support/pictures.h"
#include "window/picture.h"

namespace gbsetup {
namespace {

using testing::convertPicture;
using testing::kReferencePixels;
using testing::kReferencePpm;
using testing::patched;
using testing::pixelAt;

// name labels failures, while args and target go to convertPicture. In target the prefix before
// the colon picks ImageMagick's writer, as in PNG24:p.png; without a prefix the extension decides.
struct ConvertedCase {
    const char* name;
    const char* args;
    const char* target;
    PictureFormat format;
};

// JPEG is left out because it changes pixels and needs a tolerance. The palette formats can be
// exact since a picture of 3 × 2 has at most six colours. The PCX with 24 bits counts as Pcx8
// because it stores 8 bits in each of its planes.
const ConvertedCase kLosslessCases[] = {
    {"BMP, 24 bits", "", "BMP3:p.bmp", PictureFormat::Bmp},
    {"BMP, 8-bit palette", "-type Palette", "BMP3:p.bmp", PictureFormat::Bmp},
    {"BMP, RLE8", "-type Palette -compress RLE", "BMP3:p.bmp", PictureFormat::Bmp},
    {"BMP, OS/2 core header", "", "BMP2:p.bmp", PictureFormat::Bmp},
    {"BMP, V5 header", "-type TrueColor", "BMP:p.bmp", PictureFormat::Bmp},
    {"PNG, 24 bits", "", "PNG24:p.png", PictureFormat::Png},
    {"PNG, palette", "", "PNG8:p.png", PictureFormat::Png},
    {"PNG, 16 bits", "", "PNG48:p.png", PictureFormat::Png},
    {"PNG, 16 bits with alpha", "", "PNG64:p.png", PictureFormat::Png},
    {"PNG, interlaced", "-interlace PNG", "PNG24:p.png", PictureFormat::Png},
    {"GIF", "", "p.gif", PictureFormat::Gif},
    {"GIF, interlaced", "-interlace GIF", "p.gif", PictureFormat::Gif},
    {"PCX, 256-colour palette", "-type Palette", "PCX:p.pcx", PictureFormat::Pcx8},
    {"PCX, 24 bits in planes", "-type TrueColor", "PCX:p.pcx", PictureFormat::Pcx8},
};

TEST(DecodePicture, LosslessFormatsGiveTheExactPixels) {
    for (const ConvertedCase& c : kLosslessCases) {
        const ByteBuffer file = convertPicture(kReferencePpm, c.args, c.target);
        // Stops at an empty conversion result, so that it is not mistaken for a decoding failure.
        ASSERT_FALSE(file.empty()) << c.name;
        EXPECT_EQ(recognisePicture(file), c.format) << c.name;
        Picture p;
        ASSERT_TRUE(decodePicture(file, p)) << c.name;
        // The size is asserted before the loops, whose bounds are fixed at 3 × 2 and do not follow
        // the picture.
        ASSERT_EQ(p.width, 3) << c.name;
        ASSERT_EQ(p.height, 2) << c.name;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(pixelAt(p, x, y), kReferencePixels[y][x]) << c.name << " " << x << "," << y;
        }
    }
}

TEST(DecodePicture, TransparencyBecomesAlpha) {
    const ConvertedCase cases[] = {
        {"PNG with alpha", "-transparent red", "PNG32:p.png", PictureFormat::Png},
        {"PNG palette with tRNS", "-transparent red", "PNG8:p.png", PictureFormat::Png},
        {"GIF transparent index", "-transparent red", "p.gif", PictureFormat::Gif},
        {"BMP alpha field", "-transparent red", "BMP:p.bmp", PictureFormat::Bmp},
    };
    for (const ConvertedCase& c : cases) {
        const ByteBuffer file = convertPicture(kReferencePpm, c.args, c.target);
        Picture p;
        ASSERT_TRUE(decodePicture(file, p)) << c.name;
        ASSERT_EQ(p.width, 3) << c.name;
        // Compares the alpha alone, because the colour beneath a fully transparent pixel does not
        // show and is left open here.
        EXPECT_EQ(pixelAt(p, 0, 0) >> 24, 0u) << c.name;
        for (int y = 0; y < 2; ++y) {
            // Row 0 starts at x = 1 to pass over the pixel made transparent; the other five must
            // keep colour and full alpha.
            for (int x = y == 0 ? 1 : 0; x < 3; ++x) EXPECT_EQ(pixelAt(p, x, y), kReferencePixels[y][x]) << c.name;
        }
    }
}

TEST(DecodePicture, LowDepthGreyPngIsExpanded) {
    const ByteBuffer file = convertPicture("P2\n4 1\n255\n0 85 170 255\n", "-depth 2", "PNG:p.png");
    // In a PNG the signature takes 8 bytes, the chunk length and type 8, width and height 8, so
    // the bit depth is at 24 and the colour type at 25. The checks make sure that the writer
    // really chose 2-bit grey; with another depth the test would pass without touching the
    // expansion.
    ASSERT_GE(file.size(), 26u);
    ASSERT_EQ(file[24], 2);  // bit depth
    ASSERT_EQ(file[25], 0);  // grey
    Picture p;
    ASSERT_TRUE(decodePicture(file, p));
    EXPECT_EQ(pixelAt(p, 0, 0), 0xFF000000u);
    // Two bits hold 0 to 3, and each step is worth 85: the sample 1 becomes 0x55 and 2 becomes
    // 0xAA.
    EXPECT_EQ(pixelAt(p, 1, 0), 0xFF555555u);
    EXPECT_EQ(pixelAt(p, 2, 0), 0xFFAAAAAAu);
    EXPECT_EQ(pixelAt(p, 3, 0), 0xFFFFFFFFu);
}

TEST(DecodePicture, GreyPngTransparencyBecomesAlpha) {
    // Colour type 4 stores an alpha sample beside each grey one, while type 0 names a single grey
    // as transparent in a tRNS chunk. Both must give the same pixels, and the grey 200 is 0xC8 in
    // each channel.
    const struct {
        const char* name;
        const char* args;
    } cases[] = {
        {"grey with alpha", "-transparent black -define png:color-type=4"},
        {"grey with tRNS", "-transparent black -define png:color-type=0 -define png:bit-depth=8"},
    };
    for (const auto& c : cases) {
        const ByteBuffer file = convertPicture("P2\n2 1\n255\n0 200\n", c.args, "PNG:p.png");
        Picture p;
        ASSERT_TRUE(decodePicture(file, p)) << c.name;
        ASSERT_EQ(p.width, 2) << c.name;
        EXPECT_EQ(pixelAt(p, 0, 0) >> 24, 0u) << c.name;
        EXPECT_EQ(pixelAt(p, 1, 0), 0xFFC8C8C8u) << c.name;
    }
}

// Compares the four bytes one by one, alpha included, so a large error in one channel cannot hide
// behind the others. With a tolerance of 3, 0x1E against 0x1B passes and 0x1E against 0x1A does
// not.
bool near(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The shift binds tighter than the mask, so each side is one byte. Both become int before
        // the subtraction, as an unsigned difference below zero would wrap to a huge value.
        if (std::abs(int(actual >> shift & 0xFF) - int(expected >> shift & 0xFF)) > tolerance) return false;
    }
    return true;
}

TEST(DecodePicture, JpegColourGreyAndCmyk) {
    // Each reference pixel becomes an 8 × 8 block, so the block centres keep their colours.
    const struct {
        const char* name;
        const char* args;
        // Largest difference allowed in a channel. Coarser chroma, CMYK and progressive scans get
        // 12 in place of 6.
        int tolerance;
    } cases[] = {
        {"YCbCr", "-scale 800% -quality 100 -sampling-factor 1x1", 6},
        {"YCbCr 4:2:0", "-scale 800% -quality 95 -sampling-factor 2x2", 12},
        {"YCbCr 4:2:2", "-scale 800% -quality 95 -sampling-factor 2x1", 12},
        {"CMYK", "-scale 800% -quality 100 -colorspace CMYK", 12},
        {"progressive", "-scale 800% -quality 100 -interlace JPEG", 12},
    };
    for (const auto& c : cases) {
        const ByteBuffer file = convertPicture(kReferencePpm, c.args, "JPEG:p.jpg");
        EXPECT_EQ(recognisePicture(file), PictureFormat::Jpeg) << c.name;
        Picture p;
        ASSERT_TRUE(decodePicture(file, p)) << c.name;
        ASSERT_EQ(p.width, 24) << c.name;
        ASSERT_EQ(p.height, 16) << c.name;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Samples the middle of each block, away from edges where neighbouring colours
                // mix: x = 2, y = 1 reads the pixel at 20, 12.
                EXPECT_PRED3(near, pixelAt(p, x * 8 + 4, y * 8 + 4), kReferencePixels[y][x], c.tolerance)
                    << c.name << " " << x << "," << y;
            }
        }
    }
    // This greyscale source must come out with equal red, green and blue: 30 is 0x1E and 200 is
    // 0xC8. The blocks are again 8 wide, so their centres are at 4 and 12.
    const ByteBuffer grey = convertPicture("P2\n2 1\n255\n30 200\n", "-scale 800%", "JPEG:p.jpg");
    Picture p;
    ASSERT_TRUE(decodePicture(grey, p));
    EXPECT_PRED3(near, pixelAt(p, 4, 4), 0xFF1E1E1Eu, 3);
    EXPECT_PRED3(near, pixelAt(p, 12, 4), 0xFFC8C8C8u, 3);
}

TEST(DecodePicture, ProgressiveJpegWithEndlessScansIsRefused) {
    const ByteBuffer file = convertPicture(kReferencePpm, "-scale 800% -interlace JPEG", "JPEG:p.jpg");
    ASSERT_GE(file.size(), 4u);
    ASSERT_EQ(file[file.size() - 1], 0xD9);  // ends with EOI
    const ByteBuffer sos = {0xFF, 0xDA};
    // Takes the last start-of-scan marker. Compressed JPEG data cannot hold FF DA by chance,
    // because an FF byte in it is followed by a stuffed 0 or a restart marker.
    const auto lastScan = std::find_end(file.begin(), file.end(), sos.begin(), sos.end());
    ASSERT_NE(lastScan, file.end());
    // Builds the file without its two-byte end marker, appends the last scan, header and data,
    // copies times, and closes with a new end marker. The result stays well formed, so only the
    // number of scans differs from the source.
    auto repeated = [&](int copies) {
        ByteBuffer b(file.begin(), file.end() - 2);
        for (int i = 0; i < copies; ++i) b.insert(b.end(), lastScan, file.end() - 2);
        b.push_back(0xFF);
        b.push_back(0xD9);
        return b;
    };
    Picture p;
    EXPECT_TRUE(decodePicture(repeated(20), p));  // a repeated refinement scan is only a warning
    // A progressive decoder goes over the picture again for each scan, so a small file could ask
    // for a great deal of work. The limit lies somewhere from 20 to 600 added scans; the test does
    // not fix it more closely.
    EXPECT_FALSE(decodePicture(repeated(600), p));
}

TEST(DecodePicture, GifFrameSitsAtItsPlaceOnTheLogicalScreen) {
    // The page argument sets a logical screen of 6 × 4 with the 3 × 2 frame at column 2, row 1.
    const ByteBuffer file = convertPicture(kReferencePpm, "-page 6x4+2+1", "GIF:p.gif");
    Picture p;
    ASSERT_TRUE(decodePicture(file, p));
    ASSERT_EQ(p.width, 6);
    ASSERT_EQ(p.height, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The frame covers columns 2 to 4 and rows 1 to 2, so the pixel at 4, 2 is reference
            // pixel [1][2]. What lies outside the frame must be 0, fully transparent.
            const bool inFrame = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(pixelAt(p, x, y), inFrame ? kReferencePixels[y - 1][x - 2] : 0u) << x << "," << y;
        }
    }
}

// A 1-bit PCX as its version-3 writers made it.
ByteBuffer monoPcx(std::uint32_t width, std::uint32_t height, std::uint32_t bytesPerLine, const ByteBuffer& data) {
    testing::ByteWriter w;
    // The right and bottom edges are inclusive, hence width - 1 and height - 1; both sizes must be
    // at least 1, or the subtraction wraps. With the edges starting at 0, a width of 10 is stored
    // as 9.
    w.u8(0x0A).u8(3).u8(1).u8(1).u16(0).u16(0).u16(width - 1).u16(height - 1).u16(72).u16(72);
    // The palette in the header is all black. The test below still expects white for set bits, so
    // a 1-bit picture must not take its colours from here.
    for (int i = 0; i < 48; ++i) w.u8(0);
    // These fields start at offset 64: a reserved byte, the plane count at 65 and the bytes per
    // line at 66, the places that the damaged PCX files below overwrite.
    w.u8(0).u8(1).u16(bytesPerLine).u16(1);
    while (w.bytes.size() < 128) w.u8(0);
    // The header has been filled up to 128 bytes, the fixed offset at which PCX data begins.
    return w.raw(data).bytes;
}

TEST(DecodePicture, MonochromePcxWithRunsAcrossLines) {
    // 10 × 2, two bytes a line: a literal 0xA5, a run of two 0xFF that crosses into the second
    // line, a literal 0x3F.
    const ByteBuffer file = monoPcx(10, 2, 2, {0xA5, 0xC2, 0xFF, 0x3F});
    ASSERT_EQ(recognisePicture(file), PictureFormat::Pcx1);
    Picture p;
    ASSERT_TRUE(decodePicture(file, p));
    const std::uint32_t W = 0xFFFFFFFF, B = 0xFF000000;
    // A byte with both top bits set is a count, so 0xC2 means two of the next byte, while 0xA5 and
    // 0x3F stand for themselves. Line one is A5 FF, of which only two bits of FF are used; line
    // two is FF 3F, whose last two pixels are the zero bits at the top of 3F.
    const std::uint32_t rows[2][10] = {{W, B, W, B, B, W, B, W, W, W}, {W, W, W, W, W, W, W, W, B, B}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(pixelAt(p, x, y), rows[y][x]) << x << "," << y;
    }
}

// Returns the offset of the first match, or b.size() when there is none, which is why callers
// assert that the result is less than the size.
std::size_t find(const ByteBuffer& b, std::initializer_list<std::uint8_t> marker) {
    return std::size_t(std::search(b.begin(), b.end(), marker.begin(), marker.end()) - b.begin());
}

// The PNG with its header chunk's CRC made right again.
ByteBuffer withHeaderCrc(ByteBuffer png) {
    // The checksum covers the chunk type and its 13 data bytes, 17 from offset 12, but not the
    // length before them. It is stored big-endian right behind, at 12 + 17 = 29. The file must
    // hold at least 33 bytes; png is a copy, so the caller's buffer stays as it was.
    const std::uint32_t crc = std::uint32_t(crc32(0, png.data() + 12, 17));
    return patched(png, 29,
                   {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
}

TEST(DecodePicture, ForgivesAStrayAncillaryChunk) {
    // A transparency chunk in a picture that already has alpha is a fault readers forgive.
    const ByteBuffer png = convertPicture(kReferencePpm, "", "PNG32:p.png");
    const std::size_t idat = find(png, {'I', 'D', 'A', 'T'});
    ASSERT_LT(idat, png.size());
    // A length of 6, the type and six data bytes, the size tRNS has for true colour. The checksum
    // is taken over type and data, 10 bytes from offset 4; with a wrong one the test would meet a
    // damaged chunk and not a misplaced one.
    ByteBuffer chunk = {0, 0, 0, 6, 't', 'R', 'N', 'S', 0, 0, 0, 0, 0, 0};
    const std::uint32_t crc = std::uint32_t(crc32(0, chunk.data() + 4, 10));
    chunk.insert(chunk.end(),
                 {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
    // find gives the place of the type, and the chunk begins four bytes earlier with its length.
    // Splitting at idat itself would tear the length from its chunk.
    ByteBuffer stray(png.begin(), png.begin() + std::ptrdiff_t(idat - 4));
    stray.insert(stray.end(), chunk.begin(), chunk.end());
    stray.insert(stray.end(), png.begin() + std::ptrdiff_t(idat - 4), png.end());
    Picture p;
    ASSERT_TRUE(decodePicture(stray, p));
    EXPECT_EQ(pixelAt(p, 0, 0), kReferencePixels[0][0]);
    EXPECT_EQ(pixelAt(p, 2, 1), kReferencePixels[1][2]);
}

TEST(DecodePicture, RefusesHostileFiles) {
    const ByteBuffer png = convertPicture(kReferencePpm, "", "PNG24:p.png");
    const ByteBuffer jpeg = convertPicture(kReferencePpm, "-scale 800%", "JPEG:p.jpg");
    const ByteBuffer gif = convertPicture(kReferencePpm, "", "p.gif");
    const ByteBuffer pcx = convertPicture(kReferencePpm, "-type Palette", "PCX:p.pcx");
    const ByteBuffer pcxRgb = convertPicture(kReferencePpm, "-type TrueColor", "PCX:p.pcx");
    // The intact files must decode first, so that a refusal further down comes from the damage and
    // not from the conversion.
    for (const ByteBuffer* intact : {&png, &jpeg, &gif, &pcx, &pcxRgb}) {
        Picture p;
        ASSERT_TRUE(decodePicture(*intact, p));
    }
    const std::size_t idat = find(png, {'I', 'D', 'A', 'T'});
    // The frame header has a two-byte marker, a two-byte length and one byte of precision, so the
    // height is at sof + 5 and the width at sof + 7. In the GIF, the descriptor's width follows
    // its marker and position, at frame + 5.
    const std::size_t sof = find(jpeg, {0xFF, 0xC0});
    const std::size_t frame = find(gif, {0x2C, 0, 0, 0, 0});  // image descriptor at 0,0
    ASSERT_LT(idat, png.size());
    ASSERT_LT(sof, jpeg.size());
    ASSERT_LT(frame, gif.size());

    struct Case {
        const char* what;
        ByteBuffer bytes;
    };
    // 0x4001 is 16385, one above the side limit; 16384 × 16384 keeps to that limit but not to the
    // 16M pixel limit. Those two PNG headers get a correct checksum, so the size must be what is
    // refused. A 256-colour PCX ends in a marker byte and 768 palette bytes, hence size - 769.
    // Lines of 2 bytes cannot hold 3 pixels, and a left edge of 5 with a right edge of 4 leaves no
    // width.
    const Case cases[] = {
        {"PNG wider than 16384", withHeaderCrc(patched(png, 16, {0, 0, 0x40, 0x01}))},
        {"PNG of 16384 × 16384", withHeaderCrc(patched(png, 16, {0, 0, 0x40, 0, 0, 0, 0x40, 0}))},
        {"PNG header of 65535 × 65535", patched(png, 16, {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF})},
        {"PNG cut short", ByteBuffer(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2))},
        {"PNG data damaged", patched(png, idat + 6, {std::uint8_t(png[idat + 6] ^ 0x55)})},
        {"JPEG wider than 16384", patched(jpeg, sof + 7, {0x40, 0x01})},
        {"JPEG frame of 65535 × 65535", patched(jpeg, sof + 5, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"JPEG cut short", ByteBuffer(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() - 20))},
        {"JPEG header only", ByteBuffer(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(sof))},
        {"GIF cut short", ByteBuffer(gif.begin(), gif.end() - 6)},
        {"GIF frame of 65535 × 65535", patched(gif, frame + 5, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"GIF without a frame", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}},
        {"PCX palette marker missing", patched(pcx, pcx.size() - 769, {0x0B})},
        {"PCX data cut short", [&] {
             // Keeps the header, one data byte and the palette with its marker, so the palette is
             // still found at the end and the shortage lies in the pixel data alone.
             ByteBuffer b(pcx.begin(), pcx.begin() + 129);
             b.insert(b.end(), pcx.end() - 769, pcx.end());
             return b;
         }()},
        {"PCX 24 bits cut short", ByteBuffer(pcxRgb.begin(), pcxRgb.end() - 1)},
        {"PCX right edge left of the left edge", patched(pcx, 4, {5, 0, 0, 0, 4, 0})},
        {"PCX of 65535 × 65535", patched(pcx, 8, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"PCX lines shorter than the width", patched(pcx, 66, {2, 0})},
        {"PCX with 4 planes", patched(pcx, 65, {4})},
        {"PCX header only", ByteBuffer(pcx.begin(), pcx.begin() + 128)},
        {"1-bit PCX cut short", monoPcx(16, 2, 2, {0xC3, 0xFF})},
    };
    for (const Case& c : cases) {
        // A new Picture for each case, so that pixels left by one case cannot affect the check for
        // the next.
        Picture p;
        EXPECT_FALSE(decodePicture(c.bytes, p)) << c.what;
        EXPECT_TRUE(p.bgra.empty()) << c.what;
    }
}

}  // namespace
}  // namespace gbsetup
