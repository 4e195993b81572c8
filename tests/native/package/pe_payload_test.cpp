/*
 * Builds small PE images in memory, puts data behind them and checks what appendedPackage finds
 * there and what replaceAppended writes. Where a test loops over plus, the image builder and
 * setCertificateTable must get the same value. A file that cannot be parsed gives an empty
 * package.
 */
#include "package/pe_payload.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/bytes.h"
#include "support/pe_image.h"

namespace gbsetup {
namespace {

using testing::bytesOf;
using testing::minimalPe;
using testing::setCertificateTable;
using testing::stringOf;

ByteBuffer withTail(ByteBuffer image, const std::string& tail) {
    image.insert(image.end(), tail.begin(), tail.end());
    return image;
}

TEST(AppendedPackage, BytesAfterTheLastSection) {
    for (bool plus : {false, true}) {
        EXPECT_EQ(stringOf(appendedPackage(withTail(bytesOf(minimalPe(plus)), "package"))), "package");
        EXPECT_TRUE(appendedPackage(bytesOf(minimalPe(plus))).empty());
    }
}

TEST(AppendedPackage, StopsAtTheCertificateTable) {
    for (bool plus : {false, true}) {
        // "package" and the NUL fill 8 bytes, so with the image ending at 0x400 the certificate
        // data start at 0x408. The NUL is part of the result, not trimmed.
        ByteBuffer file = withTail(bytesOf(minimalPe(plus)), std::string("package") + '\0' + "CERTDATA");
        setCertificateTable(file, 0x400 + 8, 8, plus);
        EXPECT_EQ(stringOf(appendedPackage(file)), std::string("package") + '\0');
    }
}

TEST(ReplaceAppended, KeepsTheImageDropsPackageAndSignature) {
    for (bool plus : {false, true}) {
        ByteBuffer signedFile = withTail(bytesOf(minimalPe(plus)), std::string("package") + '\0' + "CERTDATA");
        setCertificateTable(signedFile, 0x400 + 8, 8, plus);
        const std::string record = "RECORD";
        ByteBuffer out;
        WholeView file(signedFile);
        ASSERT_TRUE(replaceAppended(file, bytesOf(record), out));
        EXPECT_EQ(stringOf(appendedPackage(out)), record);
        PeLayout layout;
        ASSERT_TRUE(readPeLayout(out, layout));
        // The old entry said 0x408, past the end of the new file of 0x400 + 6 bytes, so it has to
        // be cleared.
        EXPECT_EQ(layout.certificateStart, 0u);
        const ByteBuffer unsignedImage = bytesOf(minimalPe(plus));
        EXPECT_TRUE(std::equal(unsignedImage.begin(), unsignedImage.end(), out.begin())) << "only the entry changes";
    }
    ByteBuffer out;
    WholeView nothing{ByteView()};
    EXPECT_FALSE(replaceAppended(nothing, ByteView(), out));
}

TEST(AppendedPackage, SkipsTheSymbolTableOfAnUnstrippedImage) {
    ByteBuffer file = bytesOf(minimalPe());
    testing::put32(file, 0x44 + 8, 0x400);  // one 18-byte symbol at 0x400, then a 6-byte string table
    testing::put32(file, 0x44 + 12, 1);
    file.resize(0x400 + 18 + 6, 0);
    // The string table's length counts its own four bytes, so the package starts at 0x400 + 18 + 6
    // = 0x418.
    testing::put32(file, 0x400 + 18, 6);
    EXPECT_EQ(stringOf(appendedPackage(withTail(file, "package"))), "package");
}

TEST(AppendedPackage, MalformedFilesGiveNothing) {
    const ByteBuffer good = withTail(bytesOf(minimalPe()), "package");
    ByteBuffer notMz = good;
    notMz[0] = 'X';
    ByteBuffer badPeOffset = good;
    // So near the 32-bit limit that adding a header size in 32 bits would wrap to a small offset.
    testing::put32(badPeOffset, 0x3c, 0xfffffff0);
    ByteBuffer sectionPastEnd = good;
    testing::put32(sectionPastEnd, 0x44 + 20 + 224 + 16, 0x10000);
    ByteBuffer certInsideImage = good;
    setCertificateTable(certInsideImage, 0x100, 8);
    ByteBuffer certPastEnd = good;
    // The start is acceptable here, but 0x400 + 0x1000 lies past the end.
    setCertificateTable(certPastEnd, 0x400, 0x1000);
    for (const ByteBuffer* f : {&notMz, &badPeOffset, &sectionPastEnd, &certInsideImage, &certPastEnd}) {
        EXPECT_TRUE(appendedPackage(*f).empty());
    }
    // Each cut is shorter than the 0x400-byte image.
    for (std::size_t n = 0; n < 0x400; n += 7) EXPECT_TRUE(appendedPackage(ByteView(good.data(), n)).empty()) << n;
    EXPECT_TRUE(appendedPackage(ByteView()).empty());
}

}  // namespace
}  // namespace gbsetup
