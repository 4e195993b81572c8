/*
 * Checks how one image is picked out of an icon file and how icon and cursor files become pixels.
 * The tests build small files in memory, then either ask chooseIconImage for a size or pass the
 * whole file to decodePicture. Choices are checked by address, so the returned view must point
 * into the file's own bytes. Damaged files come from overwriting directory or header fields of a
 * good one, which must lead to another entry or to a refusal.
 */
#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/pictures.h"
#include "window/picture.h"

namespace gbsetup {
namespace {

using testing::iconDib;
using testing::IconFile;
using testing::iconFile;
using testing::pixelAt;
using testing::put32;

TEST(ChooseIconImage, PrefersTheSizeThenTheNearestLargerThenMoreColours) {
    const ByteBuffer png256 = testing::convertPicture("P3\n1 1\n255\n0 0 255\n", "-scale 256x256", "PNG32:p.png");
    ASSERT_FALSE(png256.empty());
    // The PNG's directory width is 0, which the icon format reads as 256. Taken literally, it
    // would lose the 64, 256 and 300 cases.
    const IconFile icon = iconFile(1, {{iconDib(16, 32, 0xFF112233), 16, 32},
                                       {iconDib(32, 24, 0xFF445566), 32, 24},
                                       {iconDib(32, 32, 0xFF778899), 32, 32},
                                       {iconDib(48, 32, 0xFFAABBCC), 48, 32},
                                       {png256, 0, 32}});
    const struct {
        std::int32_t size;
        std::size_t entry;
    } cases[] = {{16, 0}, {8, 0}, {20, 2}, {32, 2}, {40, 3}, {48, 3}, {64, 4}, {256, 4}, {300, 4}};
    for (const auto& c : cases) {
        const ByteView chosen = chooseIconImage(icon.bytes, c.size);
        EXPECT_EQ(chosen.data(), icon.bytes.data() + icon.offsets[c.entry]) << "size " << c.size;
    }
    // The view must also end where the entry ends; the colour does not affect the length, so 0
    // will do.
    EXPECT_EQ(chooseIconImage(icon.bytes, 32).size(), iconDib(32, 32, 0).size());

    // Without the larger ones, the largest smaller entry.
    const IconFile small = iconFile(1, {{iconDib(16, 32, 0), 16, 32}, {iconDib(24, 32, 0), 24, 32}});
    EXPECT_EQ(chooseIconImage(small.bytes, 48).data(), small.bytes.data() + small.offsets[1]);
}

TEST(ChooseIconImage, SkipsEntriesOutsideTheFileAndRefusesWhatIsNoIconFile) {
    const ByteBuffer dib16 = iconDib(16, 32, 0xFF000000), dib32 = iconDib(32, 32, 0xFF000000);
    const IconFile icon = iconFile(1, {{dib16, 16, 32}, {dib32, 32, 32}});
    auto entryField = [&](std::size_t entry, std::size_t field, std::uint32_t value) {
        ByteBuffer b = icon.bytes;
        // The directory starts after a 6-byte header and has 16 bytes an entry. Field 8 is the
        // data's length and field 12 its offset, so entry 1's length is at 6 + 16 + 8 = 30.
        put32(b, 6 + 16 * entry + field, value);
        return b;
    };
    const ByteBuffer last = entryField(1, 8, std::uint32_t(dib32.size() + 1));  // one byte past the end
    EXPECT_EQ(chooseIconImage(last, 32).data(), last.data() + icon.offsets[0]);
    const ByteBuffer far = entryField(1, 12, 0xFFFFFFF0);
    EXPECT_EQ(chooseIconImage(far, 32).data(), far.data() + icon.offsets[0]);
    // In 32-bit arithmetic, offset + 0xFFFFFFFF wraps to offset - 1, which would look as if it lay
    // inside the file.
    const ByteBuffer wrapping = entryField(1, 8, 0xFFFFFFFF);
    EXPECT_EQ(chooseIconImage(wrapping, 32).data(), wrapping.data() + icon.offsets[0]);
    // An entry inside the file whose header claims more rows than it holds.
    ByteBuffer tall = icon.bytes;
    // An icon's bitmap height counts colour and mask rows together, so 32 pixels are stored as 64,
    // and 128 claims twice the rows.
    put32(tall, icon.offsets[1] + 8, 128);
    EXPECT_EQ(chooseIconImage(tall, 32).data(), tall.data() + icon.offsets[0]);

    ByteBuffer noneLeft = entryField(0, 12, 0xFFFFFF00);
    put32(noneLeft, 6 + 16 + 12, 0xFFFFFF00);
    const ByteBuffer hugePng = [] {
        ByteBuffer png = testing::convertPicture("P3\n1 1\n255\n0 0 255\n", "", "PNG32:p.png");
        // Bytes 16 and 20 are the high bytes of the PNG's big-endian width and height, so each
        // becomes 0x7F000001.
        png[16] = png[20] = 0x7F;
        return iconFile(1, {{png, 0, 32}}).bytes;
    }();
    // Two entries need 6 + 2 * 16 = 38 bytes, so 30 cut the second short. The five-byte case is
    // one short of a header.
    const struct {
        const char* what;
        ByteBuffer bytes;
    } refused[] = {
        {"no entry inside the file", noneLeft},
        {"directory longer than the file", ByteBuffer(icon.bytes.begin(), icon.bytes.begin() + 30)},
        {"a cursor file", iconFile(2, {{dib16, 16, 32}}).bytes},
        {"no entries", iconFile(1, {}).bytes},
        {"PNG of 2G × 2G", hugePng},
        {"header only", {0, 0, 1, 0, 1}},
        {"nothing", {}},
        {"a BMP file", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& r : refused) EXPECT_TRUE(chooseIconImage(r.bytes, 32).empty()) << r.what;
}

TEST(DecodePicture, IconAndCursorShowTheirLargestImage) {
    Picture p;
    // 24 bits: the AND mask gives the transparency.
    const IconFile opaque = iconFile(1, {{iconDib(16, 24, 0xFF0000FF), 16, 24}, {iconDib(32, 24, 0xFF00FF00), 32, 24}});
    ASSERT_EQ(recognisePicture(opaque.bytes), PictureFormat::Icon);
    ASSERT_TRUE(decodePicture(opaque.bytes, p));
    ASSERT_EQ(p.width, 32);
    ASSERT_EQ(p.height, 32);
    // The mask covers column 0: its pixel keeps the colour but gets alpha 0, while column 1 is
    // opaque.
    EXPECT_EQ(pixelAt(p, 0, 5), 0x0000FF00u);
    EXPECT_EQ(pixelAt(p, 1, 5), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(p, 31, 31), 0xFF00FF00u);

    // 32 bits: the alpha bytes rule and the mask is ignored, unless every alpha byte is 0.
    const IconFile translucent = iconFile(2, {{iconDib(8, 32, 0x80102030), 8, 32}});
    // Type 2 is accepted here, although chooseIconImage refuses it.
    ASSERT_EQ(recognisePicture(translucent.bytes), PictureFormat::Cursor);
    ASSERT_TRUE(decodePicture(translucent.bytes, p));
    EXPECT_EQ(pixelAt(p, 0, 0), 0x80102030u);
    EXPECT_EQ(pixelAt(p, 7, 7), 0x80102030u);
    const IconFile noAlpha = iconFile(1, {{iconDib(8, 32, 0x00102030), 8, 32}});
    ASSERT_TRUE(decodePicture(noAlpha.bytes, p));
    EXPECT_EQ(pixelAt(p, 0, 0), 0x00102030u);
    EXPECT_EQ(pixelAt(p, 1, 0), 0xFF102030u);

    // A PNG entry.
    const ByteBuffer png = testing::convertPicture("P3\n1 1\n255\n0 0 255\n", "-scale 64x64", "PNG32:p.png");
    const IconFile withPng = iconFile(1, {{iconDib(16, 32, 0xFF000000), 16, 32}, {png, 64, 32}});
    ASSERT_TRUE(decodePicture(withPng.bytes, p));
    EXPECT_EQ(p.width, 64);
    EXPECT_EQ(pixelAt(p, 63, 63), 0xFF0000FFu);

    ByteBuffer broken = opaque.bytes;
    put32(broken, 6 + 12, 0xFFFFFF00);
    put32(broken, 6 + 16 + 12, 0xFFFFFF00);
    EXPECT_FALSE(decodePicture(broken, p));
    // The picture still held the PNG's pixels from the decode above, so a failed decode has to
    // clear them.
    EXPECT_TRUE(p.bgra.empty());
}

}  // namespace
}  // namespace gbsetup
