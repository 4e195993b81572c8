// The unsigned uninstaller U that the stub and the packer both make of an installer, and the
// carried signature that turns it into the signed one. The installers are made by the
// packer's own resource rebuild, as gbsetup pack makes them.
#include "package/uninstaller_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "package/little_endian.h"
#include "package/md5.h"
#include "package/uninstaller_mark.h"
#include "packer/exe_resources.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/signing_tools_posix.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {
using namespace gbsetup::testing;

const ByteBuffer kMark = uninstallerMark("Tool");

// A stub image whose signature resource holds `reserved`, as the packer rebuilds it.
ByteBuffer stubWith(const ByteBuffer& reserved) {
    // The options are arbitrary bytes, since these tests never read them back. The length of the
    // reserved bytes sets the size of the resource, so stubs made with equal lengths keep the same
    // layout.
    const ByteBuffer options = bytesOf("GBOP options stand-in");
    packer::ResourceChanges changes;
    changes.options = options;
    changes.uninstallerSignature = reserved;
    ByteBuffer image;
    std::string error;
    EXPECT_TRUE(packer::rebuildExeResources(bytesOf(peWithIconGroup()), changes, image, error)) << error;
    return image;
}

ByteBuffer unsignedOf(const ByteBuffer& installer, ByteView mark = kMark) {
    WholeView file(installer);
    ByteBuffer image;
    EXPECT_TRUE(unsignedUninstaller(file, mark, image));
    return image;
}

ByteBuffer concat(ByteBuffer a, const std::string& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// U is the image with the checksum, the security entry and the resource's bytes zeroed, and
// the mark: the resource is found by its bytes here, not by the lookup under test.
TEST(UnsignedUninstaller, IsTheImageWithThreeRunsZeroedAndTheMark) {
    // The pattern is not zero, so the search can find it and a run that was not cleared would
    // show.
    const ByteBuffer pattern(600, 0xA5);
    ByteBuffer installer = concat(stubWith(pattern), "the package");
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(installer, layout));
    // The checksum gets a value for the same reason. The security entry needs no such step in the
    // expected image, because this installer was never signed and its entry is zero already.
    put32(installer, layout.checksumAt, 0x12345678);
    const std::size_t imageEnd = layout.imageEnd;
    const auto found = std::search(installer.begin(), installer.end(), pattern.begin(), pattern.end());
    ASSERT_NE(found, installer.end());

    // Cutting at the image's end drops the package, and the mark then takes its place.
    ByteBuffer expected(installer.begin(), installer.begin() + imageEnd);
    std::fill(expected.begin() + (found - installer.begin()), expected.begin() + (found - installer.begin()) + 600, 0);
    put32(expected, layout.checksumAt, 0);
    expected.insert(expected.end(), kMark.begin(), kMark.end());
    EXPECT_EQ(unsignedOf(installer), expected);
}

// What signing the installer changes, what the packer writes into the resource, and the
// package do not change U; a byte of the image and the mark do.
TEST(UnsignedUninstaller, DependsOnTheImageAndTheMarkOnly) {
    TempFolder folder("gbsetup-uninstaller-image");
    ASSERT_TRUE(makeTestCertificate(folder.path()));
    // The three stubs here with 600 reserved bytes or the same image share one layout, so a
    // difference in U comes from the bytes that were changed and not from moved ones.
    const ByteBuffer stub = stubWith(ByteBuffer(600, 0));
    const ByteBuffer installer = concat(stub, "the package");
    writeFile(folder / "installer.exe", stringOf(installer));
    ASSERT_EQ(osslsign(folder.path(), folder / "installer.exe", folder / "signed.exe"), 0);
    const ByteBuffer signedInstaller = bytesOf(readFile(folder / "signed.exe"));
    const ByteBuffer other = stubWith(ByteBuffer(600, 0x5A));

    const ByteBuffer u = unsignedOf(installer);
    // Signing sets the checksum and the security entry and appends a table. The first two are
    // cleared in U and the table lies behind the image, so nothing of it is left. The packer
    // relies on this: the installer can be signed after the uninstaller without spoiling that
    // signature.
    EXPECT_EQ(unsignedOf(signedInstaller), u) << "signed";
    EXPECT_EQ(unsignedOf(concat(other, "the package")), u) << "other bytes in the resource";
    EXPECT_EQ(unsignedOf(concat(stub, "another package, longer")), u) << "another package";

    ByteBuffer code = installer;
    code[0x200] ^= 0x01;
    EXPECT_NE(unsignedOf(code), u) << "a byte of the code";
    EXPECT_NE(unsignedOf(installer, uninstallerMark("Other")), u) << "another mark";
    // A resource of another size makes another image.
    EXPECT_NE(unsignedOf(concat(stubWith(ByteBuffer(608, 0)), "the package")), u);
}

TEST(CarriedSignature, ReadsOnlyAWholeRecord) {
    // The record is built by hand: the magic at 0, the version at 4, 16 bytes of MD5 at 6, three
    // 32-bit values from 22 on with the checksum first, the length of the tail at 34 and the tail
    // itself at 38. The 20 zero bytes after it are unused room in the resource, which a sound
    // record may have.
    ByteBuffer sound = bytesOf("GBUS");
    appendLe16(sound, 1);
    sound.resize(sound.size() + 16 + 12, 0x11);
    appendLe32(sound, 5);
    const std::string tail = "TAIL!";
    sound.insert(sound.end(), tail.begin(), tail.end());
    sound.resize(sound.size() + 20, 0);
    ASSERT_EQ(readCarriedSignature(sound).verdict, CarriedVerdict::Accepted);
    EXPECT_EQ(stringOf(readCarriedSignature(sound).tail), tail);
    EXPECT_EQ(readCarriedSignature(sound).checksum, 0x11111111u);

    // The header takes 38 bytes, so 37 cut it short. After it stand 5 + 20 = 25 bytes, and a tail
    // of 5 + 21 = 26 is one too long.
    ByteBuffer longTail = sound, trailing = sound, version0 = sound, version2 = sound,
               shortRecord(sound.begin(), sound.begin() + 37);
    put32(longTail, 34, 5 + 21);
    trailing.back() = 1;
    put16(version0, 4, 0);
    put16(version2, 4, 2);
    // Room that was reserved but not filled counts as no signature and not as a damaged one. A
    // later version is told apart from damage, while version 0 is not a version at all.
    const std::pair<const char*, std::pair<ByteBuffer, CarriedVerdict>> cases[] = {
        {"no resource", {ByteBuffer(), CarriedVerdict::Absent}},
        {"zero bytes", {ByteBuffer(64, 0), CarriedVerdict::Absent}},
        {"other bytes", {bytesOf("something else"), CarriedVerdict::Damaged}},
        {"a header cut short", {shortRecord, CarriedVerdict::Damaged}},
        {"a tail past the end", {longTail, CarriedVerdict::Damaged}},
        {"bytes after the tail", {trailing, CarriedVerdict::Damaged}},
        {"version 0", {version0, CarriedVerdict::Damaged}},
        {"version 2", {version2, CarriedVerdict::UnknownVersion}},
    };
    for (const auto& [what, c] : cases) EXPECT_EQ(readCarriedSignature(c.first).verdict, c.second) << what;
}

// Makes one signature and lets each test put it, or a spoiled copy, into the installer. It is made
// from a stub whose resource is still zero, which works because U does not depend on the
// resource's bytes: writing the record in afterwards leaves U as it was when it was signed.
class SignedUninstaller : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(makeTestCertificate(folder.path()));
        const ByteBuffer stub = stubWith(ByteBuffer(4096, 0));
        unsignedImage = unsignedOf(stub);
        writeFile(folder / "u.exe", stringOf(unsignedImage));
        ASSERT_EQ(osslsign(folder.path(), folder / "u.exe", folder / "s.exe"), 0);
        signedImage = bytesOf(readFile(folder / "s.exe"));
        ASSERT_TRUE(carriedSignatureFor(unsignedImage, signedImage, carried));
        // The record has to fit into the reserved room, or carrying() would write over whatever
        // follows the resource.
        ASSERT_LE(carried.size(), 4096u);
        installer = concat(stub, "the package");
        WholeView file(installer);
        FileRange range;
        ByteBuffer unused;
        // Run for the range alone: it tells where in the file the resource's bytes lie, which is
        // where a record has to go.
        ASSERT_TRUE(unsignedUninstaller(file, kMark, unused, &range));
        ASSERT_EQ(range.size, 4096u);
        resourceAt = range.offset;
    }

    // Works on a copy, so the installer stays without a signature for the next call. A record
    // shorter than the room leaves zero bytes behind it, which the reader allows.
    ByteBuffer carrying(const ByteBuffer& record) const {
        ByteBuffer file = installer;
        std::copy(record.begin(), record.end(), file.begin() + resourceAt);
        return file;
    }

    ByteBuffer written(const ByteBuffer& file, UninstallerSigning& signing) const {
        WholeView view(file);
        ByteBuffer image;
        EXPECT_TRUE(uninstallerImage(view, kMark, image, signing));
        return image;
    }

    TempFolder folder{"gbsetup-signed-uninstaller"};
    ByteBuffer unsignedImage, signedImage, carried, installer;
    std::size_t resourceAt = 0;
};

// Equality with the signed file matters down to the last byte, because the signature covers the
// image and would not hold for one that differs. The installer itself still has a zero resource,
// so it gives the unsigned image.
TEST_F(SignedUninstaller, TheInstallerWritesTheSignedImageByteForByte) {
    UninstallerSigning signing;
    EXPECT_EQ(written(carrying(carried), signing), signedImage);
    EXPECT_EQ(signing, UninstallerSigning::Signed);
    EXPECT_EQ(written(installer, signing), unsignedImage) << "without a carried signature";
    EXPECT_EQ(signing, UninstallerSigning::Unsigned);
}

// Whatever is wrong with the carried signature, the installer writes U, as if it had none.
TEST_F(SignedUninstaller, AWrongCarriedSignatureLeavesTheUninstallerUnsigned) {
    ByteBuffer otherImage = carried, badMagic = carried, tableInside = carried;
    otherImage[6] ^= 0x01;  // the MD5 of U
    badMagic[0] = 'X';
    // Offset 26 holds where the certificate table starts. Eight bytes before the end of U would
    // put the table over the mark, so the record is refused even though its MD5 fits.
    put32(tableInside, 26, static_cast<std::uint32_t>(unsignedImage.size() - 8));
    // Keeps the header with its right MD5 but sets the table's size and the tail's length to zero.
    // Such a record agrees with itself and still has no signature to add.
    ByteBuffer noTable(carried.begin(), carried.begin() + kCarriedSignatureHeaderBytes);
    put32(noTable, 26, static_cast<std::uint32_t>(unsignedImage.size()));
    put32(noTable, 30, 0);
    put32(noTable, 34, 0);
    noTable.resize(carried.size(), 0);
    const std::pair<const char*, std::pair<ByteBuffer, UninstallerSigning>> cases[] = {
        {"made for another image", {otherImage, UninstallerSigning::ForAnotherImage}},
        {"damaged", {badMagic, UninstallerSigning::Damaged}},
        {"a table inside the image", {tableInside, UninstallerSigning::Damaged}},
        {"no table at all", {noTable, UninstallerSigning::Damaged}},
    };
    for (const auto& [what, c] : cases) {
        UninstallerSigning signing;
        EXPECT_EQ(written(carrying(c.first), signing), unsignedImage) << what;
        EXPECT_EQ(signing, c.second) << what;
    }
}

// The packer carries only a signature that appended to U and set nothing but the checksum
// and the security entry.
TEST_F(SignedUninstaller, OnlyASignatureAppendedToTheImageIsCarried) {
    // The first copy differs in the code and the second has a byte behind the table. Neither could
    // be rebuilt from U and the record, so the packer must refuse them and not carry a signature
    // that the installer would write wrongly.
    ByteBuffer changedByte = signedImage, tableNotLast = signedImage;
    changedByte[0x200] ^= 0x01;
    tableNotLast.push_back(0);
    ByteBuffer out;
    EXPECT_FALSE(carriedSignatureFor(unsignedImage, changedByte, out));
    EXPECT_FALSE(carriedSignatureFor(unsignedImage, tableNotLast, out));
    EXPECT_FALSE(carriedSignatureFor(unsignedImage, unsignedImage, out)) << "nothing appended";
    ByteBuffer checksumOnly = signedImage;
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(signedImage, layout));
    // Signing tools may set the checksum, so a difference there is accepted, and its value is not
    // compared with the real sum.
    put32(checksumOnly, layout.checksumAt, 0xCAFE);
    EXPECT_TRUE(carriedSignatureFor(unsignedImage, checksumOnly, out));
}

}  // namespace
}  // namespace gbsetup
