// The signing command as the packer reads and runs it: its placeholders, the argument list
// passed as it is (no shell), its folder, its output and exit code, and the quoting of a
// Windows command line.
#include <gtest/gtest.h>

#include "packer/run_program.h"
#include "packer/signing.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
using Arguments = std::vector<std::string>;

// A usable command has a program name that is not empty, and after it either {file} or both {in}
// and {out}, but not a mix. A placeholder in the program's own place does not count. In the last
// case the length 8 keeps the zero byte and the x after {file}; without it the string would end at
// {file} and be usable.
TEST(SigningCommand, NeedsEitherInAndOutOrFile) {
    const std::pair<Arguments, bool> cases[] = {
        {{"osslsigncode", "sign", "-in", "{in}", "-out", "{out}"}, true},
        {{"signtool", "sign", "/fd", "sha256", "{file}"}, true},
        {{"tool", "--in={in}", "--out={out}"}, true},  // inside an argument
        {{"tool", "{file}", "{file}"}, true},
        {{}, false},
        {{"", "{file}"}, false},
        {{"{file}"}, false},
        {{"tool", "-in", "{in}"}, false},
        {{"tool", "-out", "{out}"}, false},
        {{"tool", "{in}", "{out}", "{file}"}, false},
        {{"tool", "sign"}, false},
        {{"tool", std::string("{file}\0x", 8)}, false},
    };
    for (const auto& [arguments, usable] : cases) {
        const std::string problem = signingCommandProblem(arguments);
        EXPECT_EQ(problem.empty(), usable) << (arguments.empty() ? "(none)" : arguments[0]) << ": " << problem;
    }
}

TEST(SigningCommand, ProblemsNeverQuoteAnArgument) {
    // The first list is wrong in two ways, with no placeholder and with a zero byte in the last
    // argument, and the second in one. Whichever problem is reported, its text must not hold the
    // password.
    const Arguments withSecret = {"tool", "-pass", "hunter2", std::string("hunter2\0", 8)};
    EXPECT_EQ(signingCommandProblem(withSecret).find("hunter2"), std::string::npos);
    EXPECT_EQ(signingCommandProblem({"tool", "-pass", "hunter2"}).find("hunter2"), std::string::npos);
}

TEST(SigningCommand, PlaceholdersAreReplacedWhereverTheyStand) {
    // Neighbouring placeholders are both replaced and stay one argument, and {input} is left alone
    // because the closing brace is part of the name.
    EXPECT_EQ(
        withPlaceholders({"tool", "-in", "{in}", "--out={out}", "{in}{out}", "{input}"}, "/a b/u.exe", "/c/s.exe"),
        (Arguments{"tool", "-in", "/a b/u.exe", "--out=/c/s.exe", "/a b/u.exe/c/s.exe", "{input}"}));
    EXPECT_EQ(withPlaceholders({"signtool", "/f", "c.pfx", "{file}"}, "/x/setup.exe", "/x/setup.exe"),
              (Arguments{"signtool", "/f", "c.pfx", "/x/setup.exe"}));
    // A value that holds a placeholder is not replaced again.
    EXPECT_EQ(withPlaceholders({"t", "{in}"}, "/{out}/{in}", "/o"), (Arguments{"t", "/{out}/{in}"}));
}

// As the program's C runtime splits its command line (CommandLineToArgvW's rules).
TEST(SigningCommand, WindowsCommandLineQuotesWhatWouldSplit) {
    const std::pair<Arguments, std::string> cases[] = {
        {{"signtool", "sign", "/fd", "sha256"}, "signtool sign /fd sha256"},
        {{"C:\\Program Files\\kit\\signtool.exe", "x"}, "\"C:\\Program Files\\kit\\signtool.exe\" x"},
        {{"t", ""}, "t \"\""},
        {{"t", "a\"b"}, "t \"a\\\"b\""},
        {{"t", "a\\\"b"}, "t \"a\\\\\\\"b\""},
        {{"t", "C:\\dir\\"}, "t C:\\dir\\"},
        {{"t", "C:\\my dir\\"}, "t \"C:\\my dir\\\\\""},
        {{"t", "a\\\\b c"}, "t \"a\\\\b c\""},
        {{"t", "tab\there"}, "t \"tab\there\""},
        {{"t", "证书 密码"}, "t \"证书 密码\""},
    };
    for (const auto& [arguments, line] : cases) EXPECT_EQ(windowsCommandLine(arguments), line) << line;
}

TEST(RunProgram, PassesTheArgumentsAsTheyAreInTheFolder) {
    TempFolder folder("gbsetup-run");
    const std::string work = folder.makeFolder("work");
    // The script prints its folder and then each argument in brackets. A shell in between would
    // have replaced $HOME and *, taken the quotes off 'q' and dropped the empty argument.
    writeFile(folder / "work/tools/show.sh", "#!/bin/sh\npwd\nfor a in \"$@\"; do echo \"[$a]\"; done\nexit 3\n");
    std::filesystem::permissions(folder / "work/tools/show.sh", std::filesystem::perms::owner_all);
    int exitCode = 0;
    std::string error;
    ASSERT_TRUE(runProgram({"tools/show.sh", "a b", "$HOME", "'q'", "*", ""}, work, (folder / "out.txt").string(),
                           exitCode, error))
        << error;
    EXPECT_EQ(exitCode, 3);
    // The expected folder has its links resolved, so that a temporary folder reached through a
    // link still matches.
    EXPECT_EQ(readFile(folder / "out.txt"),
              std::filesystem::canonical(work).string() + "\n[a b]\n[$HOME]\n['q']\n[*]\n[]\n");
}

// If the program shared the test's input, cat could wait for a terminal for ever. Output and
// errors go into the same file, in the order they were written.
TEST(RunProgram, FindsTheProgramOnPathAndReadsNoInput) {
    TempFolder folder("gbsetup-run");
    int exitCode = -1;
    std::string error;
    // cat with no input ends at once.
    ASSERT_TRUE(runProgram({"sh", "-c", "cat; echo out; echo err >&2; exit 0"}, folder.path().string(),
                           (folder / "out.txt").string(), exitCode, error))
        << error;
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(readFile(folder / "out.txt"), "out\nerr\n");

    ASSERT_TRUE(runProgram({"sh", "-c", "kill -TERM $$"}, folder.path().string(), (folder / "killed.txt").string(),
                           exitCode, error));
    // A program ended by a signal has no exit code of its own, so it is reported as a shell does:
    // SIGTERM is 15, which gives 143.
    EXPECT_EQ(exitCode, 128 + 15);
}

// A false result means that nothing ran; a program that runs and fails gives true and its exit
// code. The second name has a slash, so it is taken as a path and not looked up on PATH.
TEST(RunProgram, AProgramThatIsNotThereDoesNotStart) {
    TempFolder folder("gbsetup-run");
    int exitCode = 0;
    std::string error;
    EXPECT_FALSE(runProgram({"gbsetup-no-such-signing-tool", "x"}, folder.path().string(),
                            (folder / "out.txt").string(), exitCode, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(runProgram({"./missing.sh"}, folder.path().string(), (folder / "out2.txt").string(), exitCode, error));
}

}  // namespace
}  // namespace gbsetup::packer
