// The installer options as the installer reads them: from its own loaded image, which here
// carries the resource of tests/win/package/installer_options.rc.
#include "package/installer_options_win32.h"

#include <gtest/gtest.h>

namespace gbsetup {
namespace {

TEST(InstallerOptionsWin32, TheProgramReadsTheOptionsInItsOwnImage) {
    const OptionsReading reading = ownInstallerOptions();
    ASSERT_EQ(reading.verdict, OptionsVerdict::Accepted) << reading.problem;
    EXPECT_EQ(reading.formatVersion, 1);
    EXPECT_TRUE(reading.options.uninstaller);
    EXPECT_EQ(reading.options.publisher, "\xca\xbe\xc0\xfd\xb9\xab\xcb\xbe");  // 示例公司
    EXPECT_EQ(reading.options.version, "2.0.1");
    EXPECT_FALSE(reading.options.unattended);
    EXPECT_EQ(reading.options.coverLink, "https://gbsetup.invalid/cover");
}

TEST(InstallerOptionsWin32, AModuleWithoutTheResourceHasNone) {
    const OptionsReading reading = moduleInstallerOptions(GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(reading.verdict, OptionsVerdict::Absent);
    EXPECT_FALSE(reading.options.uninstaller);
    EXPECT_FALSE(reading.options.unattended);
}

}  // namespace
}  // namespace gbsetup
