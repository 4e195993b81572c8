/*
 * Checks how the start of the installed program is planned and how the last stage of an
 * installation plays out. The table tests hand planLaunch a target folder, the configured text and
 * a callback that says which files exist, so no disk is involved. The later tests pass one
 * RecordingSteps for both step arguments of createShortcutAndLaunch and compare the calls it
 * recorded, in order, with kFinalStage. Variants are made by erasing or cutting entries of that
 * list by index, so its order and positions are shared by all the tests that use it.
 */
#include "install/launch.h"

#include <gtest/gtest.h>

#include <set>

#include "install/install_sequence.h"
#include "support/code_page.h"
#include "support/gbk_posix.h"
#include "support/install_steps_fake.h"

namespace gbsetup {
namespace {

using testing::RecordingSteps;

// One row of the planning table. existingFiles is all that exists for that row, and commandLine is
// compared byte for byte, including the quotes and the number of blanks before the arguments.
struct LaunchCase {
    const char* targetFolder;
    const char* runAfterInstall;
    std::set<Text> existingFiles;
    const char* commandLine;
    const char* programFolder;
};

class LaunchPlanning : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchPlanning, QuotesTheInstalledProgramAndStartsItInItsFolder) {
    const LaunchCase& c = GetParam();
    LaunchPlan plan;
    // The lookup compares whole paths as exact text, so a row must list a file just as the target
    // folder and the start of the text join up. ASSERT ends the row on a refusal, because the
    // plan's fields are compared next.
    ASSERT_TRUE(planLaunch(
        c.targetFolder, c.runAfterInstall, [&c](const Text& path) { return c.existingFiles.count(path) != 0; }, plan));
    EXPECT_EQ(plan.commandLine, c.commandLine);
    // The same start without a command line, as the desktop shell is given it.
    EXPECT_EQ(Text("\"" + plan.programPath + "\"" + (plan.arguments.empty() ? "" : " " + plan.arguments)),
              c.commandLine);
    EXPECT_EQ(plan.programFolder, c.programFolder);
}

// Trace of the second row: cut at its first blank, the text gives "C:\Program Files (x86)\My",
// which is not listed. The next cut gives "...\My App\app.exe", which is, so "/x" is left as the
// argument. C:\Program.exe also exists, and the quotes keep Windows from reading the path only up
// to its first blank. In "app.exe  -a b" one blank separates and the second stays at the front of
// the arguments.
INSTANTIATE_TEST_SUITE_P(
    Table, LaunchPlanning,
    ::testing::Values(
        LaunchCase{"C:\\Apps\\",
                   "Foo\\Foo.exe /first",
                   {"C:\\Apps\\Foo\\Foo.exe"},
                   "\"C:\\Apps\\Foo\\Foo.exe\" /first",
                   "C:\\Apps\\Foo\\"},
        LaunchCase{"C:\\Program Files (x86)\\",
                   "My App\\app.exe /x",
                   {"C:\\Program Files (x86)\\My App\\app.exe", "C:\\Program.exe"},
                   "\"C:\\Program Files (x86)\\My App\\app.exe\" /x",
                   "C:\\Program Files (x86)\\My App\\"},
        LaunchCase{"C:\\Apps\\", "app.exe", {"C:\\Apps\\app.exe"}, "\"C:\\Apps\\app.exe\"", "C:\\Apps\\"},
        LaunchCase{"C:\\Apps\\", "app.exe  -a b", {"C:\\Apps\\app.exe"}, "\"C:\\Apps\\app.exe\"  -a b", "C:\\Apps\\"},
        // The shortest existing prefix wins.
        LaunchCase{"C:\\Apps\\",
                   "tool x.exe -a",
                   {"C:\\Apps\\tool", "C:\\Apps\\tool x.exe"},
                   "\"C:\\Apps\\tool\" x.exe -a",
                   "C:\\Apps\\"},
        LaunchCase{
            "C:\\Apps\\", "tool x.exe -a", {"C:\\Apps\\tool x.exe"}, "\"C:\\Apps\\tool x.exe\" -a", "C:\\Apps\\"},
        // Nothing exists: the whole text is the program, so nothing outside the folder can start.
        LaunchCase{"C:\\Apps\\", "Foo\\Foo.exe -first", {}, "\"C:\\Apps\\Foo\\Foo.exe -first\"", "C:\\Apps\\Foo\\"},
        // 乗 (81 5C) ends in a backslash byte that is not a folder separator.
        LaunchCase{
            "C:\\Apps\\", "\x81\x5C.exe /y", {"C:\\Apps\\\x81\x5C.exe"}, "\"C:\\Apps\\\x81\x5C.exe\" /y", "C:\\Apps\\"},
        LaunchCase{"\\", "Foo.exe", {}, "\"\\Foo.exe\"", "\\"}));

// The program's folder is found by the system's code page: on 1252, Café\ ends with "é" and a
// backslash (E9 5C, one character in GBK).
TEST(LaunchPlanning, TheProgramsFolderEndsAtTheLastBackslashOfTheSystemsCodePage) {
    const struct {
        std::uint32_t codePage;
        const char* targetFolder;
        const char* programFolder;
    } cases[] = {
        {1252, "C:\\Jeux\\Caf\xE9\\", "C:\\Jeux\\Caf\xE9\\"},
        {936, "C:\\Apps\\\x81\x5C\\", "C:\\Apps\\\x81\x5C\\"},  // 乗
        {932, "C:\\\x95\x5C\\", "C:\\\x95\x5C\\"},              // 表 in Shift JIS
    };
    for (const auto& c : cases) {
        const testing::SystemCodePage codePage(c.codePage);
        LaunchPlan plan;
        // No file exists, so the whole of "tool.exe" is the program and the outcome rests only on
        // where the folder is cut.
        ASSERT_TRUE(planLaunch(
            c.targetFolder, "tool.exe", [](const Text&) { return false; }, plan));
        EXPECT_EQ(plan.programFolder, c.programFolder) << c.codePage;
    }
}

TEST(LaunchPlanning, EmptyRunAfterInstallStartsNothing) {
    LaunchPlan plan;
    // Every path is said to exist, so the refusal can only come from the empty text.
    EXPECT_FALSE(planLaunch(
        "C:\\Apps\\", "", [](const Text&) { return true; }, plan));
}

// The package names the program: one outside the target folder starts nothing, even when it
// exists, and so does a whole text that is no usable path.
TEST(LaunchPlanning, ProgramOutsideTheTargetFolderStartsNothing) {
    // The joined forms of several texts below are listed as existing, so a missing file cannot be
    // what refuses them.
    const std::set<Text> existing = {"C:\\Apps\\..\\..\\Windows\\System32\\cmd.exe", "C:\\Apps\\..\\x.exe",
                                     "C:\\Apps\\C:\\x.exe", "C:\\Apps\\\\x.exe", "C:\\Apps\\.\\x.exe"};
    // "Foo\Foo.exe /first" is accepted in the table above, where Foo.exe exists. Here no prefix
    // exists, so the whole text counts as the path, and its slash leaves a folder name "Foo.exe "
    // that ends in a blank.
    for (const char* runAfterInstall : {"..\\..\\Windows\\System32\\cmd.exe /c calc", "..\\x.exe", "../x.exe",
                                        "App\\..\\..\\x.exe", "C:\\x.exe", "\\x.exe", "/x.exe", ".\\x.exe",
                                        "\\\\server\\share\\x.exe", "Foo\\Foo.exe /first", "app.exe:stream", "CON"}) {
        LaunchPlan plan;
        EXPECT_FALSE(planLaunch(
            "C:\\Apps\\", runAfterInstall, [&existing](const Text& path) { return existing.count(path) != 0; }, plan))
            << runAfterInstall << " gave " << plan.commandLine;
    }
}

TEST(LaunchPlanning, ProgramThatCannotBeQuotedStartsNothing) {
    LaunchPlan plan;
    // Nothing exists, so the whole text is taken as the program. Its quote character would close
    // the quoted path early and turn the rest into arguments.
    EXPECT_FALSE(planLaunch(
        "C:\\Apps\\", "a\" & b.exe", [](const Text&) { return false; }, plan));
}

InstallerSettings fooSettings() {
    InstallerSettings s;
    s.softwareName = "Foo";
    s.runAfterInstall = "Foo\\Foo.exe /first";
    return s;
}

// The state a successful installation leaves behind. The folder ends in a backslash because
// relative paths are appended to it directly.
InstallState installedInApps() {
    InstallState state;
    state.targetFolder = "C:\\Apps\\";
    state.succeeded = 1;
    return state;
}

using Calls = std::vector<std::string>;

// The full run in order. Tests below rely on the positions: 1 is the shortcut, 4 is the program
// start, and 0 and 2 are the two log lines. A step inserted here shifts those numbers.
const Calls kFinalStage = {
    "log 正在创建桌面快捷方式图标！",
    "link C:\\Users\\u\\Desktop\\Foo.lnk -> C:\\Apps\\Foo\\Foo.exe (Foo - 桌面快捷图标)",
    "log 安装成功！正在打开软件主程序！",
    "hide",
    "run \"C:\\Apps\\Foo\\Foo.exe\" /first in C:\\Apps\\Foo\\",
    "pause 1000",
};

TEST(ShortcutAndLaunch, CreatesShortcutHidesWindowStartsProgramAndPauses) {
    RecordingSteps steps;
    // The program has to exist for "/first" to be split off as an argument.
    steps.existingFiles = {"C:\\Apps\\Foo\\Foo.exe"};
    EXPECT_EQ(createShortcutAndLaunch(fooSettings(), installedInApps(), steps, steps), SequenceEnd::Finished);
    EXPECT_EQ(steps.calls, kFinalStage);
}

TEST(ShortcutAndLaunch, UnknownDesktopFolderSkipsShortcutButStillLaunches) {
    RecordingSteps steps;
    steps.desktop.clear();
    steps.existingFiles = {"C:\\Apps\\Foo\\Foo.exe"};
    createShortcutAndLaunch(fooSettings(), installedInApps(), steps, steps);
    Calls expected = kFinalStage;
    // Drops only the link call. The log line announcing the shortcut is still expected.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(steps.calls, expected);
}

TEST(ShortcutAndLaunch, EmptyRunAfterInstallStartsNothingAndStillPauses) {
    RecordingSteps steps;
    InstallerSettings settings = fooSettings();
    settings.runAfterInstall.clear();
    EXPECT_EQ(createShortcutAndLaunch(settings, installedInApps(), steps, steps), SequenceEnd::Finished);
    Calls expected = kFinalStage;
    // Drops only the run call, so hiding the window and the pause stay even with nothing to start.
    expected.erase(expected.begin() + 4);
    EXPECT_EQ(steps.calls, expected);
}

// The parameter is an index into kFinalStage: the call during which the window is closed.
class WindowClosedBeforeLaunch : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WindowClosedBeforeLaunch, StopsWithoutTouchingTheWindow) {
    const std::size_t closingCall = GetParam();
    RecordingSteps steps;
    steps.existingFiles = {"C:\\Apps\\Foo\\Foo.exe"};
    steps.closeDuring = kFinalStage[closingCall];
    EXPECT_EQ(createShortcutAndLaunch(fooSettings(), installedInApps(), steps, steps), SequenceEnd::WindowClosed);
    // The closing call itself is still recorded, hence the + 1. For index 2 the expected list is
    // log, link, log, with no hide, run or pause after it; for index 0 not even the shortcut is
    // made.
    EXPECT_EQ(steps.calls,
              Calls(kFinalStage.begin(), kFinalStage.begin() + static_cast<std::ptrdiff_t>(closingCall) + 1));
}

// Closing during the first or the second log line.
INSTANTIATE_TEST_SUITE_P(LogLines, WindowClosedBeforeLaunch, ::testing::Values(0u, 2u));

}  // namespace
}  // namespace gbsetup
