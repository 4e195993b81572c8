// The unattended install's and the uninstaller's refusals, each with its exit code and without a
// box. This test program carries no package and its file is no installed uninstaller, so every
// case ends before anything is installed or removed; the whole runs are in tests/e2e.
#include "app/unattended_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "package/package_win32.h"
#include "support/files_win32.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {

using testing::exists;
using testing::TempFolder;

std::wstring wide(const Text& ansi) {
    std::wstring text(ansi.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), text.data(),
                                      static_cast<int>(text.size()));
    text.resize(n > 0 ? n : 0);
    return text;
}

// Hangul: in neither code page 936 nor 1252, so the ANSI functions cannot name it.
const std::wstring kOutsideTheCodePage = L"\uC124\uCE58";

struct UnattendedCase {
    const char* what;
    InstallerCommand::Mode mode;
    std::wstring folder;  // appended to the temporary folder's path
    std::wstring log;     // likewise; empty: no log
    ExitCode expected;
};

class UnattendedRefusal : public ::testing::TestWithParam<UnattendedCase> {};

TEST_P(UnattendedRefusal, EndsWithItsCodeBeforeInstalling) {
    const UnattendedCase& c = GetParam();
    TempFolder temp("gbsetup-unattended");
    const std::wstring base = wide(temp.text());
    InstallerCommand command;
    command.mode = c.mode;
    command.targetFolder = base + c.folder;
    if (!c.log.empty()) command.logFile = base + c.log;
    OwnImage image;
    EXPECT_EQ(runUnattendedInstall(command, InstallerOptions(), image), c.expected) << c.what;
    EXPECT_FALSE(exists(temp.text() + "Target")) << c.what << ": the target folder was made";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnattendedRefusal,
    ::testing::Values(
        UnattendedCase{"a bad command line", InstallerCommand::Mode::Bad, L"Target", L"", ExitCode::BadCommandLine},
        UnattendedCase{"a folder the code page cannot name", InstallerCommand::Mode::Unattended,
                       L"Target" + kOutsideTheCodePage, L"", ExitCode::BadCommandLine},
        UnattendedCase{"a log the code page cannot name", InstallerCommand::Mode::Unattended, L"Target",
                       L"setup" + kOutsideTheCodePage + L".log", ExitCode::BadCommandLine},
        UnattendedCase{"a log in a missing folder", InstallerCommand::Mode::Unattended, L"Target",
                       L"missing\\setup.log", ExitCode::BadCommandLine},
        UnattendedCase{"no package", InstallerCommand::Mode::Unattended, L"Target", L"setup.log", ExitCode::Refused}));

TEST(UnattendedRefusal, TheLogIsMadeBeforeThePackageIsRead) {
    TempFolder temp("gbsetup-unattended");
    InstallerCommand command;
    command.mode = InstallerCommand::Mode::Unattended;
    command.targetFolder = wide(temp.text() + "Target");
    command.logFile = wide(temp.text() + "setup.log");
    OwnImage image;
    ASSERT_EQ(runUnattendedInstall(command, InstallerOptions(), image), ExitCode::Refused);
    EXPECT_TRUE(exists(temp.text() + "setup.log"));
}

struct UninstallerCase {
    const char* what;
    MarkVerdict verdict;
    bool validCommand;
    std::uintptr_t removeAfter;
    ExitCode expected;
};

class UninstallerRefusal : public ::testing::TestWithParam<UninstallerCase> {};

// Silent, so that a refusal shows no box; the software's name has no uninstall entry.
TEST_P(UninstallerRefusal, RemovesNothingAndEndsWithItsCode) {
    const UninstallerCase& c = GetParam();
    MarkReading mark;
    mark.verdict = c.verdict;
    mark.softwareName = "GbUnattendedNoSuchSoftware";
    UninstallerCommand command;
    command.valid = c.validCommand;
    command.silent = true;
    command.removeAfter = c.removeAfter;
    OwnImage image;
    EXPECT_EQ(runUninstaller(mark, command, image), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallerRefusal,
    ::testing::Values(UninstallerCase{"a bad command line", MarkVerdict::Accepted, false, 0, ExitCode::BadCommandLine},
                      UninstallerCase{"no record of this software", MarkVerdict::Accepted, true, 0, ExitCode::Refused},
                      UninstallerCase{"a damaged mark", MarkVerdict::Damaged, true, 0, ExitCode::Refused},
                      UninstallerCase{"a copy told to remove an uninstaller, with a damaged mark", MarkVerdict::Damaged,
                                      true, 1, ExitCode::Failed}));

}  // namespace
}  // namespace gbsetup
