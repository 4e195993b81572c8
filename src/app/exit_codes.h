// The installer's exit codes: WinMain returns one of them, whatever the mode.
#pragma once

namespace gbsetup {

enum class ExitCode : int {
    Done = 0,
    Failed = 1,
    Refused = 2,
    BadCommandLine = 3,
};

// Each code with its meaning, one line each; README.md's table of exit codes lists the same.
struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};
inline constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {ExitCode::Done, "installed or uninstalled; the window's mode always ends with it"},
    {ExitCode::Failed, "the installation failed, or not everything recorded could be removed"},
    {ExitCode::Refused, "the package was refused (damaged or empty), or the uninstaller found no record of its own"},
    {ExitCode::BadCommandLine, "a bad command line"},
};

}  // namespace gbsetup
