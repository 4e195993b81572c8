// The installation's own steps on the system that concern the installer's image: the
// uninstaller it writes.
#include "install/install_win32.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "install/install_sequence.h"
#include "package/package_win32.h"
#include "package/pe_payload.h"
#include "package/uninstaller_image.h"
#include "package/uninstaller_mark.h"
#include "support/bytes.h"
#include "support/files_win32.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {

using testing::bytesOf;
using testing::readWholeFile;
using testing::TempFolder;
using testing::writeWholeFile;

struct NoWindow : InstallWindow {
    bool closed() override { return false; }
    void appendLogLine(const Text&) override {}
    void pauseWithEvents(std::int32_t) override {}
    void setProgress(std::int32_t) override {}
    void openWebPage(const Text&) override {}
    void hide() override {}
};

// The installation's steps with this program's image, and where they write the uninstaller.
class UninstallerFile : public ::testing::Test {
protected:
    NoWindow window;
    TempFolder folder{"gbsetup-uninstaller"};
    OwnImage own;
    SystemInstallSteps steps{window, GetCurrentProcessId(), own.file()};
    const Text path = folder.text() + "uninstall.exe";
    const ByteBuffer mark = uninstallerMark("Tool");
};

// The uninstaller is this program's image with the mark in place of what it carried, and a
// leftover of that name is replaced, never written through.
TEST_F(UninstallerFile, IsTheImageWithTheMark) {
    ASSERT_TRUE(writeWholeFile(path, "a leftover"));
    ASSERT_TRUE(steps.writeUninstaller(path, mark));
    const std::string image = readWholeFile(path);
    ASSERT_GT(image.size(), mark.size());
    EXPECT_EQ(image.compare(0, 2, "MZ"), 0);
    const ByteBuffer bytes(image.begin(), image.end());
    const MarkReading reading = readUninstallerMark(appendedPackage(bytes));
    EXPECT_EQ(reading.verdict, MarkVerdict::Accepted);
    EXPECT_EQ(reading.softwareName, "Tool");
}

// This program carries a signature for an uninstaller (tests/win/install/uninstaller_signature.rc)
// that was made for no image of it: the uninstaller is written unsigned, with the resource's
// bytes zeroed, exactly as the packer makes the image it would sign.
TEST_F(UninstallerFile, ACarriedSignatureForAnotherImageIsLeftOut) {
    ASSERT_TRUE(steps.writeUninstaller(path, mark));
    const ByteBuffer written = bytesOf(readWholeFile(path));

    ByteBuffer expected;
    FileRange resource;
    ASSERT_TRUE(unsignedUninstaller(own.file(), mark, expected, &resource));
    ASSERT_EQ(resource.size, 96u) << "the resource is found in the program's file";
    EXPECT_EQ(written, expected);
    const ByteView carried = own.file().view(resource.offset, 4);
    EXPECT_EQ(testing::stringOf(carried), "GBUS");
    EXPECT_TRUE(std::all_of(written.begin() + resource.offset, written.begin() + resource.offset + resource.size,
                            [](std::uint8_t b) { return b == 0; }));
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(written, layout));
    EXPECT_EQ(layout.certificateStart, 0u) << "no signature was applied";
}

}  // namespace
}  // namespace gbsetup
