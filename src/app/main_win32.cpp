#include <windows.h>
#include <ole2.h>

#include "app/program.h"
#include "install/install_win32.h"
#include "package/package_win32.h"
#include "target/target_folder.h"
#include "window/main_window_win32.h"

namespace {

// The current folder becomes the installer's own, so that relative paths resolve there.
void enterOwnFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    char* slash = nullptr;
    for (char* p = path; *p; ++p) {
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            ++p;
        } else if (*p == '\\') {
            slash = p;
        }
    }
    if (!slash) return;
    slash[1] = '\0';
    SetCurrentDirectoryA(path);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    gbsetup::restrictDllSearch();
    OleInitialize(nullptr);
    enterOwnFolder();
    gbsetup::registerExitCleanup();
    const gbsetup::WindowSteps steps = {gbsetup::loadPackage, gbsetup::proposeTargetFolder,
                                        gbsetup::runInstallSequence, gbsetup::createShortcutAndLaunch};
    if (HWND window = gbsetup::createMainWindow(steps)) {
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        gbsetup::runEventLoop();
    }
    gbsetup::exitProgram(0);
}
