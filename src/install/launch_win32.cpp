/*
 * Starts the installed program from a finished launch plan. The plan goes to startWithUsersRights
 * together with the routes through the desktop's shell and a callback that creates the process
 * directly.
 */
#include "install/launch_win32.h"

#include <windows.h>

#include <vector>

#include "install/user_start_win32.h"
#include "package/owned_handle_win32.h"

namespace gbsetup {
namespace {

// The installer's own start: the program gets the installer's token.
bool createProgramProcess(const LaunchPlan& launch) {
    // CreateProcessA may write into the command line.
    std::vector<char> commandLine(launch.commandLine.begin(), launch.commandLine.end());
    // CreateProcessA reads up to a NUL, which the copied range of characters does not include.
    commandLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    // Without this flag the system ignores wShowWindow.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started = {};
    // With no separate application name, the system takes the program from the command line, so
    // the quotes around its path decide where it ends.
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, launch.programFolder.c_str(),
                        &startup, &started)) {
        return false;
    }
    // Owning both handles closes them on return; the program keeps running without them.
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    // The result is ignored: a program that is still busy after the wait counts as started.
    WaitForInputIdle(process.get(), 1000);
    return true;
}

}  // namespace

StartOutcome runProgram(const LaunchPlan& launch, StartRoutes& routes) {
    // The shell routes get program and arguments apart, while the callback uses the joined command
    // line. It captures launch by reference, so it must run before this call returns.
    const UserStart start = {launch.programPath, launch.arguments, launch.programFolder, SW_SHOWNORMAL};
    return startWithUsersRights(start, routes, [&launch] { return createProgramProcess(launch); });
}

StartOutcome runProgram(const LaunchPlan& launch) {
    DesktopShellRoutes routes;
    return runProgram(launch, routes);
}

}  // namespace gbsetup
