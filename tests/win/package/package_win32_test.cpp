#include "package/package_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "package/owned_handle_win32.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/programs_win32.h"

namespace gbsetup {
namespace {

using testing::bytesOf;
using testing::readFile;
using testing::stringOf;

TEST(PackageWin32, ExecutableFileNameIsTheBareName) {
    EXPECT_EQ(executableFileName(), testing::ownFileName());
    EXPECT_EQ(executableFileName().find('\\'), std::string::npos);
}

TEST(PackageWin32, AProgramWithoutPackageCarriesNothing) {
    OwnImage own;
    ASSERT_GT(own.file().size(), 0u) << "the program's own file is held";
    EXPECT_EQ(own.package().size(), 0u);
    EXPECT_EQ(readPackage(own.package()).verdict, PackageVerdict::Incomplete);
}

// This test program is a running image: its own file is read, a byte-for-byte copy of it
// at another path is not (as another installer made from the same stub would not be).
TEST(RunningImage, OwnFileIsReadACopyElsewhereIsNot) {
    const std::wstring own = ownExecutablePath();
    ASSERT_FALSE(own.empty());
    const std::wstring copy =
        own.substr(0, own.rfind(L'\\') + 1) + L"gbsetup-image-copy-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    ASSERT_TRUE(CopyFileW(own.c_str(), copy.c_str(), FALSE));
    ASSERT_EQ(readFile(copy), readFile(own)) << "the copy holds the same bytes";
    {
        const RunningImageFile ownFile(own);
        EXPECT_EQ(stringOf(ownFile.bytes()), readFile(own));
        const RunningImageFile copyFile(copy);
        EXPECT_TRUE(copyFile.bytes().empty());
        const RunningImageFile missing(copy + L".missing");
        EXPECT_TRUE(missing.bytes().empty());
    }
    DeleteFileW(copy.c_str());
}

// The file at the path is held without delete sharing, so that it can be neither renamed
// nor replaced while it is checked and read. (Wine never lets a running program's file be
// renamed, held or not: a copy shows the holding.)
TEST(RunningImage, TheFileAtThePathCannotBeRenamedWhileHeld) {
    const std::wstring own = ownExecutablePath();
    const std::wstring copy = own + L"." + std::to_wstring(GetCurrentProcessId()) + L".copy";
    const std::wstring moved = copy + L".moved";
    ASSERT_TRUE(CopyFileW(own.c_str(), copy.c_str(), FALSE));
    {
        const RunningImageFile held(copy);
        EXPECT_FALSE(MoveFileW(copy.c_str(), moved.c_str()));
        EXPECT_FALSE(DeleteFileW(copy.c_str()));
    }
    // Control: let go, it can.
    EXPECT_TRUE(MoveFileW(copy.c_str(), moved.c_str()));
    DeleteFileW(copy.c_str());
    DeleteFileW(moved.c_str());
}

TEST(PackageWin32, OwnExecutablePathIsTheModulesPath) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    EXPECT_EQ(ownExecutablePath(), std::wstring(path));
}

TEST(PackageWin32, RefusalTextsInGbk) {
    // setup.exe, CR LF, the digest, CR LF, "安装程序不完整！无法安装，请重新下载！"
    EXPECT_EQ(incompleteMessage("setup.exe", "0123"),
              "setup.exe\r\n0123\r\n"
              "\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xb2\xbb\xcd\xea\xd5\xfb\xa3\xa1\xce\xde\xb7\xa8\xb0\xb2\xd7\xb0"
              "\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xa1");
    // "安装程序已经损坏！无法安装，请重新下载！"
    EXPECT_EQ(damagedMessage("setup.exe"),
              "setup.exe\r\n\r\n"
              "\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xd2\xd1\xbe\xad\xcb\xf0\xbb\xb5\xa3\xa1\xce\xde\xb7\xa8\xb0\xb2\xd7\xb0"
              "\xa3\xac\xc7\xeb\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xa1");
    EXPECT_STREQ(kRefusalTitle,
                 "\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xd2\xd1\xbe\xad\xcb\xf0\xbb\xb5");  // 安装程序已经损坏
}

// A package at an odd offset of a file, read through mapped windows whose edges fall between
// and on allocation-granularity boundaries, reads as it does from one view.
TEST(MappedWindows, ReadThePackageAsOneViewDoes) {
    PackageFields fields;
    fields[Field::Archive].resize(300000);
    for (std::size_t i = 0; i < fields[Field::Archive].size(); ++i) {
        fields[Field::Archive][i] = static_cast<std::uint8_t>((i * 131) >> 3);
    }
    fields[Field::SoftwareName] = bytesOf("Windowed");
    ByteBuffer package;
    std::string error;
    ASSERT_TRUE(writePackage(fields, package, error)) << error;
    ByteBuffer file(70001, '<');
    const std::size_t packageAt = file.size();
    file.insert(file.end(), package.begin(), package.end());

    const std::wstring path = ownExecutablePath() + L"." + std::to_wstring(GetCurrentProcessId()) + L".windows";
    {
        const OwnedHandle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(out.isValid());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(out.get(), file.data(), static_cast<DWORD>(file.size()), &written, nullptr));
    }
    {
        const OwnedHandle in(
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(in.isValid());
        const OwnedHandle mapping(CreateFileMappingA(in.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        ASSERT_TRUE(mapping.isValid());
        for (std::size_t windowSize : {std::size_t(65536), std::size_t(70001), std::size_t(3 * 65536 + 5)}) {
            MappedWindows windows(mapping.get(), file.size(), windowSize);
            EXPECT_TRUE(windows.view(file.size() + 1, 1).empty());
            const ByteView last = windows.view(file.size() - 3, 100);
            ASSERT_EQ(last.size(), 3u);
            EXPECT_TRUE(std::equal(last.begin(), last.end(), file.end() - 3));

            WindowsPart part(windows, packageAt, package.size());
            const PackageReading r = readPackage(part);
            ASSERT_EQ(r.verdict, PackageVerdict::Accepted) << windowSize;
            EXPECT_EQ(r.storedDigest, readPackage(package).storedDigest);
            EXPECT_EQ(r.settings.softwareName, "Windowed");
            EXPECT_EQ(r.settings.archiveBytes.toBuffer(), fields[Field::Archive]) << windowSize;
        }
    }
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace gbsetup
