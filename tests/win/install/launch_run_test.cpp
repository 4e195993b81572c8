#include "install/launch_win32.h"

#include <gtest/gtest.h>

#include <string>

#include "install/install_files_win32.h"
#include "install/install_handle_win32.h"
#include "win_test_files.h"

namespace gbsetup {
namespace {

using wintest::exists;
using wintest::readWholeFile;

bool waitFor(const std::string& path) {
    for (int i = 0; i < 400 && !exists(path); ++i) Sleep(50);
    return exists(path);
}

// An installation under the default folder "C:\Program Files (x86)\", where an unquoted
// command line would first try C:\Program.exe; a copy of the marker helper is planted there.
class Launch : public ::testing::Test {
protected:
    const std::string planted = "C:\\Program.exe";
    const std::string targetFolder =
        "C:\\Program Files (x86)\\gbsetup-launch-" + std::to_string(GetCurrentProcessId()) + "\\";
    const std::string appFolder = targetFolder + "My App\\";
    const std::string app = appFolder + "app.exe";

    void SetUp() override {
        // A run that crashed may have left its planted copy behind in the test prefix.
        DeleteFileA(planted.c_str());
        DeleteFileA((planted + ".marker").c_str());
        ASSERT_FALSE(exists(planted)) << "a C:\\Program.exe that cannot be removed is in the way";
        const std::string helper = wintest::helperProgram("launch_marker.exe");
        ASSERT_TRUE(CreateDirectoryA(targetFolder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(appFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(helper.c_str(), app.c_str(), TRUE)) << helper;
        ASSERT_TRUE(CopyFileA(helper.c_str(), planted.c_str(), TRUE));
    }

    void TearDown() override {
        for (const std::string& path : {planted, planted + ".marker", app, app + ".marker"}) {
            for (int i = 0; i < 100 && exists(path) && !DeleteFileA(path.c_str()); ++i) Sleep(50);
        }
        RemoveDirectoryA(appFolder.c_str());
        RemoveDirectoryA(targetFolder.c_str());
    }

    LaunchPlan plan(const Text& runAfterInstall) {
        LaunchPlan launch;
        EXPECT_TRUE(planLaunch(targetFolder, runAfterInstall, isExistingFile, launch));
        return launch;
    }
};

TEST_F(Launch, UnquotedCommandLineWouldStartPlantedProgram) {
    // The hazard is real here: the platform's rules pick C:\Program.exe.
    std::string commandLine = app + " /x";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started));
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    WaitForSingleObject(process.get(), 20000);
    EXPECT_TRUE(exists(planted + ".marker"));
}

TEST_F(Launch, StartsInstalledProgramWithArgumentsInItsOwnFolder) {
    EXPECT_EQ(runProgram(plan("My App\\app.exe /x")), 1);
    ASSERT_TRUE(waitFor(app + ".marker"));
    EXPECT_EQ(readWholeFile(app + ".marker"), "\"" + app + "\" /x\n" + targetFolder + "My App\n");
    EXPECT_FALSE(exists(planted + ".marker"));
}

TEST_F(Launch, MissingProgramStartsNothing) {
    EXPECT_EQ(runProgram(plan("Other App\\app.exe /x")), 0);
    Sleep(500);
    EXPECT_FALSE(exists(planted + ".marker"));
}

}  // namespace
}  // namespace gbsetup
