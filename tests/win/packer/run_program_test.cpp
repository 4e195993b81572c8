// The signing command on Windows, under Wine: the command line that CreateProcessW is given
// splits back into the very arguments, and the program runs in its folder with its output
// caught and its exit code returned.
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <filesystem>

#include "packer/run_program.h"
#include "packer/windows_text_win32.h"
#include "support/files.h"
#include "support/programs_win32.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using testing::readFile;
using testing::TempFolder;
using Arguments = std::vector<std::string>;

// Lets the system's own parser judge the quoting. The line must not be empty, because
// CommandLineToArgvW answers an empty one with the path of the running program.
Arguments splitBySystem(const std::string& commandLine) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(utf16Of(commandLine).c_str(), &count);
    Arguments split;
    // A failed split leaves argv null, so the loop is skipped and the result is empty, which no
    // expected list here equals.
    for (int i = 0; argv && i < count; ++i) split.push_back(utf8Of(argv[i], wcslen(argv[i])));
    // The pointers and the strings share one block, so a single LocalFree releases both, but only
    // after the strings were copied.
    LocalFree(argv);
    return split;
}

TEST(SigningCommandLine, SplitsBackIntoTheArguments) {
    // Backslashes are special only before a quote. The two in a\\b stay as they are, while the two
    // in x\\"y must become five before the quote: four for the pair and one to escape it. The last
    // one of "C:\dir with space\" must be doubled, or it would escape the closing quote. The empty
    // argument survives only as a quoted pair.
    const Arguments cases[] = {
        {"signtool", "sign", "/fd", "sha256", "/f", "C:\\keys\\my cert.pfx", "/p", "pa ss\"word"},
        {"C:\\Program Files\\kit\\signtool.exe", "", "a\\\\b", "C:\\dir with space\\", "\\\"", "x\\\\\"y"},
        {"tool", "证书 密码", "\ttab", "end\\"},
    };
    for (const Arguments& arguments : cases)
        EXPECT_EQ(splitBySystem(windowsCommandLine(arguments)), arguments) << windowsCommandLine(arguments);
}

TEST(RunProgram, RunsInItsFolderWithItsOutputAndExitCode) {
    TempFolder scratch("gbsetup-run");
    const std::filesystem::path tools = scratch / "tools";
    std::filesystem::create_directories(tools);
    ASSERT_TRUE(
        CopyFileA(testing::helperProgram("launch_marker.exe").c_str(), (tools / "marker.exe").string().c_str(), FALSE));
    // The program is named relative to the folder handed to runProgram.
    const Arguments arguments = {"tools\\marker.exe", "a b", "c\"d", "e\\"};
    // Starts at -1 so that the 0 expected below has to come from runProgram.
    int exitCode = -1;
    std::string error;
    ASSERT_TRUE(runProgram(arguments, scratch.path().u8string(), (scratch / "out1.txt").u8string(), exitCode, error))
        << error;
    EXPECT_EQ(exitCode, 0);
    // The helper leaves this file beside its own program: the first line is the command line it
    // received, the second its working folder.
    const std::string marker = readFile(tools / "marker.exe.marker");
    const std::size_t lineEnd = marker.find('\n');
    EXPECT_EQ(splitBySystem(marker.substr(0, lineEnd)), arguments) << marker;
    EXPECT_EQ(marker.substr(lineEnd + 1, marker.find('\n', lineEnd + 1) - lineEnd - 1), scratch.path().string());

    // runProgram returns true although the command exits with 3: the result tells whether the
    // program ran, and the exit code is reported apart. Only six characters of the output are
    // compared because echo ends its line after them.
    ASSERT_TRUE(runProgram({"cmd", "/c", "echo signed& exit 3"}, scratch.path().u8string(),
                           (scratch / "out2.txt").u8string(), exitCode, error))
        << error;
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(readFile(scratch / "out2.txt").substr(0, 6), "signed");

    EXPECT_FALSE(runProgram({"gbsetup-no-such-signing-tool", "x"}, scratch.path().u8string(),
                            (scratch / "out3.txt").u8string(), exitCode, error));
    EXPECT_NE(error.find("on PATH"), std::string::npos) << error;
}

}  // namespace
}  // namespace gbsetup::packer
