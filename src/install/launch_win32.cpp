#include "install/launch_win32.h"

#include <windows.h>

#include <vector>

#include "install/install_handle_win32.h"

namespace gbsetup {

int runProgram(const LaunchPlan& launch) {
    // CreateProcessA may write into the command line.
    std::vector<char> commandLine(launch.commandLine.begin(), launch.commandLine.end());
    commandLine.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        launch.programFolder.c_str(), &startup, &started)) {
        return 0;
    }
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    WaitForInputIdle(process.get(), 1000);
    return 1;
}

}  // namespace gbsetup
