// gbsetup pack with a signing command on Windows, under Wine, where no signing tool runs: a
// command that fails leaves no installer and no signing folder beside it, and its own output,
// which a console program writes in the console's code page, shows as UTF-8.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "packer/commands.h"
#include "support/commands.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

TEST(SignedPackWin32, AFailingCommandLeavesNothingAndShowsItsOutput) {
    const TempFolder scratch("签名");
    writeFile(scratch / "stub.exe", testing::minimalPe());
    writeFile(scratch / "program/app.exe", "MZ app");
    const std::pair<const char*, const char*> cases[] = {
        {"sign = ['cmd', '/c', 'exit', '5', '{file}', 'hunter2']\n",
         "the signing command \"cmd\" failed with exit code 5"},
        // cmd writes its output in the console's code page.
        {"sign = ['cmd', '/c', 'echo', '签名工具', '{file}']\n", "  签名工具 "},
        {"sign = ['gbsetup-no-such-signing-tool', '{file}']\n",
         "cannot start the signing command \"gbsetup-no-such-signing-tool\": cannot find it on PATH"},
    };
    for (const auto& [sign, message] : cases) {
        writeFile(scratch / "gbsetup.toml", std::string("name = \"示例\"\nsource = \"program\"\n") + sign);
        const testing::CommandResult r = testing::runCommand(
            runPack, {"--config", (scratch / "gbsetup.toml").u8string(), "--stub", (scratch / "stub.exe").u8string(),
                      "--out", (scratch / "setup.exe").u8string()});
        EXPECT_EQ(r.exitCode, 1) << sign;
        EXPECT_NE(r.err.find(message), std::string::npos) << sign << r.err;
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
        for (const auto& entry : fs::directory_iterator(scratch.path()))
            EXPECT_TRUE(entry.path().filename() == "stub.exe" || entry.path().filename() == "program" ||
                        entry.path().filename() == "gbsetup.toml")
                << sign << " left " << entry.path().u8string();
    }
}

}  // namespace
}  // namespace gbsetup::packer
