#include <windows.h>
#include <ole2.h>

#include "app/program.h"
#include "package/package_win32.h"

namespace {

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
    restrictDllSearch();
    OleInitialize(nullptr);
    enterOwnFolder();
    gbsetup::registerExitCleanup();
    gbsetup::loadPackage();
    gbsetup::exitProgram(0);
}
