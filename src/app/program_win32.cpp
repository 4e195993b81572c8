#include "app/program.h"

#include <windows.h>
#include <ole2.h>

#include <cstdlib>

namespace gbsetup {
namespace {

bool cleanupRegistered = false;
bool cleanedUp = false;

void runExitCleanup() {
    if (!cleanupRegistered || cleanedUp) return;
    cleanedUp = true;
    ProgramState& state = programState();
    state.settings = InstallerSettings();
    state.install.targetFolder = Text();
}

}  // namespace

ProgramState& programState() {
    static ProgramState state;
    return state;
}

void registerExitCleanup() {
    cleanupRegistered = true;
    std::atexit(runExitCleanup);
}

void exitProgram(int code) {
    runExitCleanup();
    OleUninitialize();
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace gbsetup
