/*
 * Checks the installer and uninstaller command line parsers against tables of whole lines, program
 * name included, and checks that the arguments written for the uninstaller's copy read back
 * unchanged. Each row pairs a line with the fields it must yield. Together the rows are the
 * contract for anyone changing the parsers: /S and /s read alike, and one unknown, repeated or
 * incomplete switch spoils the whole line instead of being skipped.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace gbsetup {
namespace {

using Mode = InstallerCommand::Mode;

// One installer line and its expected result. Bad rows hold an empty folder and log because the
// loop compares those fields for them too: "/S /LOG=a /LOG=b" must come back with no log at all,
// neither a nor b.
struct InstallerCase {
    const wchar_t* line;
    Mode mode;
    const wchar_t* folder;
    const wchar_t* log;
};

// A bare line opens the window; /D= or /LOG= without /S is Bad. An unquoted /D= swallows the rest
// of the line, so other switches have to come before it. The folder must be absolute: D:\Games and
// \\server\share\apps pass, while "C:" and relative\folder do not.
const InstallerCase kInstallerCases[] = {
    {L"setup.exe", Mode::Window, L"", L""},
    {L"\"C:\\Users\\me\\Downloads\\my setup.exe\"   ", Mode::Window, L"", L""},
    {L"\"C:\\a b\\setup.exe\" /S", Mode::Unattended, L"", L""},
    {L"setup.exe /s", Mode::Unattended, L"", L""},
    {L"setup.exe\t/S\t", Mode::Unattended, L"", L""},
    // /D= runs to the end of the line, blanks and Chinese included, trailing blanks dropped.
    {L"setup.exe /S /D=C:\\Program Files\\\u6d4b\u8bd5 \u8f6f\u4ef6  ", Mode::Unattended,
     L"C:\\Program Files\\\u6d4b\u8bd5 \u8f6f\u4ef6", L""},
    {L"setup.exe /S /d=D:\\Games", Mode::Unattended, L"D:\\Games", L""},
    {L"setup.exe /S /D=\"D:\\My Games\"", Mode::Unattended, L"D:\\My Games", L""},
    {L"\"setup.exe\" \"/S\" \"/LOG=C:\\a b.log\" \"/D=C:\\x y\"", Mode::Unattended, L"C:\\x y", L"C:\\a b.log"},
    {L"setup.exe /S \"/D=C:\\x y", Mode::Bad, L"", L""},
    {L"setup.exe /S /D=\\\\server\\share\\apps", Mode::Unattended, L"\\\\server\\share\\apps", L""},
    // Whatever follows /D= is the folder, even something that looks like a switch.
    {L"setup.exe /S /D=C:\\x /LOG=y", Mode::Unattended, L"C:\\x /LOG=y", L""},
    {L"setup.exe /LOG=C:\\logs\\setup.log /S", Mode::Unattended, L"", L"C:\\logs\\setup.log"},
    {L"setup.exe /S \"/LOG=C:\\my logs\\a.log\" /D=C:\\App", Mode::Unattended, L"C:\\App", L"C:\\my logs\\a.log"},
    {L"setup.exe /S /LOG=\"C:\\my logs\\a.log\"", Mode::Unattended, L"", L"C:\\my logs\\a.log"},
    // Bad lines: exit code 3, never a window nobody watches.
    {L"setup.exe /D=C:\\App", Mode::Bad, L"", L""},
    {L"setup.exe /LOG=a.log", Mode::Bad, L"", L""},
    {L"setup.exe /S /D=", Mode::Bad, L"", L""},
    {L"setup.exe /S /D=   ", Mode::Bad, L"", L""},
    {L"setup.exe /S /D=relative\\folder", Mode::Bad, L"", L""},
    {L"setup.exe /S /D=C:", Mode::Bad, L"", L""},
    {L"setup.exe /S /D=C:\\a\"b", Mode::Bad, L"", L""},
    {L"setup.exe /S /LOG=", Mode::Bad, L"", L""},
    {L"setup.exe /S /LOG=a /LOG=b", Mode::Bad, L"", L""},
    {L"setup.exe /S /quiet", Mode::Bad, L"", L""},
    {L"setup.exe /SILENT", Mode::Bad, L"", L""},
    {L"setup.exe S", Mode::Bad, L"", L""},
};

TEST(InstallerCommand, ReadsTheUnattendedForm) {
    for (const InstallerCase& c : kInstallerCases) {
        const InstallerCommand command = parseInstallerCommand(c.line);
        EXPECT_EQ(command.mode, c.mode) << std::string(c.line, c.line + std::wcslen(c.line));
        // Once the mode is wrong the other fields tell nothing more, so the row reports a single
        // failure.
        if (command.mode != c.mode) continue;
        EXPECT_EQ(command.targetFolder, c.folder);
        EXPECT_EQ(command.logFile, c.log);
    }
}

// A removeAfter of 0 stands for a line without /REMOVE=, so /REMOVE=0 has to be refused or the two
// could not be told apart. The value is digits only, and 99999999999999999999 exceeds even 64 bits
// (18446744073709551615), so it must be refused, not wrapped. /FOLDER is valid only together with
// /REMOVE=.
TEST(UninstallerCommand, TakesTheSilentSwitchAndTheCopysSwitches) {
    const struct {
        const wchar_t* line;
        bool valid;
        bool silent;
        std::uintptr_t removeAfter;
        bool removeFolder;
    } cases[] = {
        {L"\"C:\\Program Files\\App\\uninstall.exe\"", true, false, 0, false},
        {L"C:\\PROGRA~1\\App\\uninstall.exe /S", true, true, 0, false},
        {L"uninstall.exe  /s ", true, true, 0, false},
        {L"uninstall.exe /S /D=C:\\x", false, false, 0, false},
        {L"uninstall.exe --help", false, false, 0, false},
        // What the uninstaller starts its copy with.
        {L"\"C:\\Temp\\x\\uninstall.exe\" /REMOVE=1234", true, false, 1234, false},
        {L"\"C:\\Temp\\x\\uninstall.exe\" /REMOVE=88 /FOLDER", true, false, 88, true},
        {L"uninstall.exe /FOLDER", false, false, 0, false},
        {L"uninstall.exe /REMOVE=", false, false, 0, false},
        {L"uninstall.exe /REMOVE=0", false, false, 0, false},
        {L"uninstall.exe /REMOVE=12x", false, false, 0, false},
        {L"uninstall.exe /REMOVE=-5", false, false, 0, false},
        {L"uninstall.exe /REMOVE=1 /REMOVE=2", false, false, 0, false},
        {L"uninstall.exe /REMOVE=99999999999999999999", false, false, 0, false},
    };
    for (const auto& c : cases) {
        const UninstallerCommand command = parseUninstallerCommand(c.line);
        const std::string line(c.line, c.line + std::wcslen(c.line));
        EXPECT_EQ(command.valid, c.valid) << line;
        // The other fields of an invalid command are left unchecked, unlike those of a Bad
        // installer line.
        if (command.valid) {
            EXPECT_EQ(command.silent, c.silent) << line;
            EXPECT_EQ(command.removeAfter, c.removeAfter) << line;
            EXPECT_EQ(command.removeFolder, c.removeFolder) << line;
        }
    }
}

TEST(UninstallerCommand, TheCopysArgumentsReadBackAsWritten) {
    for (const bool folder : {false, true}) {
        // 2147483647 fits std::uintptr_t in 32-bit and 64-bit builds alike.
        const std::uintptr_t handle = 0x7fffffff;
        // The quoted program name and the blank come from here, so the writer supplies the
        // switches alone.
        const UninstallerCommand command =
            parseUninstallerCommand(L"\"C:\\T\\uninstall.exe\" " + removalCopyArguments(handle, folder));
        EXPECT_TRUE(command.valid);
        EXPECT_EQ(command.removeAfter, handle);
        EXPECT_EQ(command.removeFolder, folder);
        EXPECT_FALSE(command.silent);
    }
}

}  // namespace
}  // namespace gbsetup
