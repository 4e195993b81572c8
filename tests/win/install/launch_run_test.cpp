#include "install/launch_win32.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <string>

#include "install/install_files_win32.h"
#include "install/user_start_win32.h"
#include "package/owned_handle_win32.h"
#include "support/files_win32.h"
#include "support/programs_win32.h"
#include "support/start_routes_win32.h"

namespace gbsetup {
namespace {

using testing::exists;
using testing::OwnStartRoutes;
using testing::readWholeFile;
using testing::Route;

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
        const std::string helper = testing::helperProgram("launch_marker.exe");
        ASSERT_TRUE(CreateDirectoryA(targetFolder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA(appFolder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileA(helper.c_str(), app.c_str(), TRUE)) << helper;
        ASSERT_TRUE(CopyFileA(helper.c_str(), planted.c_str(), TRUE));
    }

    void TearDown() override {
        // A program that has just written its marker may still be ending in its folder.
        for (const std::string& path : {planted, planted + ".marker", app, app + ".marker", appFolder, targetFolder})
            testing::removeWhenReleased(path);
    }

    LaunchPlan plan(const Text& runAfterInstall) {
        LaunchPlan launch;
        EXPECT_TRUE(planLaunch(targetFolder, runAfterInstall, isExistingFile, launch));
        return launch;
    }
};

// Wine, which runs every program elevated, offers the desktop shell's route: each start is
// made on both routes, the route told by the started program's parent process.
class LaunchRoute : public Launch, public ::testing::WithParamInterface<Route> {
protected:
    // The installer initialises OLE when it starts; the shell's objects need it.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        Launch::SetUp();
    }
    void TearDown() override {
        Launch::TearDown();
        OleUninitialize();
    }

    StartOutcome run(const LaunchPlan& launch) {
        DesktopShellRoutes shell;
        OwnStartRoutes own;
        return GetParam() == Route::DesktopShell ? runProgram(launch, shell) : runProgram(launch, own);
    }
};

TEST_F(Launch, UnquotedCommandLineWouldStartPlantedProgram) {
    // The hazard is real here: the platform's rules pick C:\Program.exe.
    std::string commandLine = app + " /x";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    ASSERT_TRUE(
        CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    WaitForSingleObject(process.get(), 20000);
    EXPECT_TRUE(exists(planted + ".marker"));
}

TEST_P(LaunchRoute, StartsInstalledProgramWithArgumentsInItsOwnFolder) {
    EXPECT_EQ(run(plan("My App\\app.exe /x")), StartOutcome::Started);
    ASSERT_TRUE(testing::waitForFile(app + ".marker"));
    const std::string marker = readWholeFile(app + ".marker");
    EXPECT_EQ(marker.substr(0, marker.find("parent ")), "\"" + app + "\" /x\n" + targetFolder + "My App\n");
    const std::string parent = marker.substr(marker.find("parent "));
    if (GetParam() == Route::OwnStart) {
        EXPECT_EQ(parent, "parent " + std::to_string(GetCurrentProcessId()) + " " + testing::ownFileName() + "\n");
    } else {
        // Started by the desktop's shell, not by this process.
        EXPECT_EQ(parent.substr(parent.rfind(' ') + 1), "explorer.exe\n") << parent;
    }
    EXPECT_FALSE(exists(planted + ".marker"));
}

TEST_P(LaunchRoute, MissingProgramStartsNothing) {
    EXPECT_EQ(run(plan("Other App\\app.exe -x")), StartOutcome::Failed);
    Sleep(500);
    EXPECT_FALSE(exists(planted + ".marker"));
}

INSTANTIATE_TEST_SUITE_P(Routes, LaunchRoute, ::testing::Values(Route::DesktopShell, Route::OwnStart),
                         testing::routeName);

}  // namespace
}  // namespace gbsetup
