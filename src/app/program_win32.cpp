#include "app/program.h"

#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <vector>

namespace gbsetup {
namespace {

bool cleanupRegistered = false;
bool cleanedUp = false;

std::vector<void (*)()>& platformReleases() {
    static std::vector<void (*)()> releases;
    return releases;
}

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

std::wstring ownExecutablePath() {
    // A path can be 32767 characters long; a full buffer means it was cut.
    for (DWORD size = MAX_PATH; size <= 0x10000; size *= 2) {
        std::wstring path(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], size);
        if (length == 0) return std::wstring();
        if (length < size) {
            path.resize(length);
            return path;
        }
    }
    return std::wstring();
}

// Installers run from download folders, where a planted DLL may wait: before anything
// else can load a library, restrict the search to System32.
void restrictDllSearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                         reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                   : nullptr;
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

void registerExitCleanup() {
    cleanupRegistered = true;
    std::atexit(runExitCleanup);
}

void registerPlatformRelease(void (*release)()) { platformReleases().push_back(release); }

void exitProgram(int code) {
    runExitCleanup();
    for (auto release = platformReleases().rbegin(); release != platformReleases().rend(); ++release) (*release)();
    OleUninitialize();
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace gbsetup
