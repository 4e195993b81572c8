#include "package/package_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace gbsetup {
namespace {

TEST(PackageWin32, ExecutableFileNameIsTheBareName) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full(path);
    EXPECT_EQ(executableFileName(), full.substr(full.rfind('\\') + 1));
    EXPECT_EQ(executableFileName().find('\\'), std::string::npos);
}

TEST(PackageWin32, AProgramWithoutPackageCarriesNothing) {
    EXPECT_TRUE(ownPackage().empty());
    EXPECT_EQ(readPackage(ownPackage()).verdict, PackageVerdict::Incomplete);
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
    EXPECT_STREQ(kRefusalTitle, "\xb0\xb2\xd7\xb0\xb3\xcc\xd0\xf2\xd2\xd1\xbe\xad\xcb\xf0\xbb\xb5");  // 安装程序已经损坏
}

}  // namespace
}  // namespace gbsetup
