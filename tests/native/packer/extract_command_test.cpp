// gbsetup extract: an installer written by gbsetup pack, extracted again on Linux.
#include <gtest/gtest.h>

#include "packer/commands.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace {

using namespace gbsetup::testing;
namespace fs = std::filesystem;
using gbsetup::packer::runExtract;
using gbsetup::packer::runPack;

// Packs a small program around a minimal executable, extracts it again and compares the files and
// the printed summary with what went in. The second test covers refusals by exit code: 1 for a
// file that is no installer, 2 when the output folder is not given.
TEST(ExtractCommand, ExtractsWhatPackStored) {
    TempFolder dir;
    writeFile(dir / "stub.exe", minimalPe());
    writeFile(dir / "program/示例.exe", "MZ program");
    writeFile(dir / "program/data/readme.txt", std::string(100000, 'r'));
    // TOML's single quotes keep the backslash literal. The path begins with the software's name
    // because the program is stored under it.
    writeFile(dir / "gbsetup.toml", "name = \"示例\"\nsource = \"program\"\nrun_after_install = '示例\\示例.exe'\n");
    const CommandResult packed =
        runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "stub.exe").string(),
                             "--out", (dir / "setup.exe").string()});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;

    // Neither 新 nor the folder inside it exists beforehand, so extraction has to create both.
    const CommandResult r = runCommand(runExtract, {(dir / "setup.exe").string(), (dir / "新/out").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The packer stores the program in a folder named after the software.
    EXPECT_EQ(readFile(dir / "新/out/示例/示例.exe"), "MZ program");
    // A plain comparison keeps a failure from printing 100,000 characters.
    EXPECT_TRUE(readFile(dir / "新/out/示例/data/readme.txt") == std::string(100000, 'r'));
    EXPECT_EQ(r.out, "extracted 4 members into " + (dir / "新/out").string() + "\n");
}

TEST(ExtractCommand, RefusesWhatIsNoInstaller) {
    TempFolder dir;
    writeFile(dir / "plain.exe", minimalPe());
    EXPECT_EQ(runCommand(runExtract, {(dir / "plain.exe").string(), (dir / "out").string()}).exitCode, 1);
    // A refused file must leave no output folder behind.
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(runCommand(runExtract, {(dir / "plain.exe").string()}).exitCode, 2);
}

}  // namespace
