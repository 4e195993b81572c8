// Functions that not every supported Windows has: looked up once, at the first use, in
// modules that stay loaded for the whole run. A null pointer: the system lacks the function.
#pragma once

#include <windows.h>

namespace gbsetup {

// WIN32_MEMORY_RANGE_ENTRY, which the headers declare for Windows 8 on only.
struct MemoryRange {
    void* address;
    SIZE_T bytes;
};

struct LateBoundFunctions {
    // kernel32, Windows 8 on (Windows 7 with its update KB2533623)
    BOOL(WINAPI* setDefaultDllDirectories)(DWORD);
    // kernel32, Windows 8 on
    BOOL(WINAPI* prefetchVirtualMemory)(HANDLE, ULONG_PTR, MemoryRange*, ULONG);
    // kernel32, for a 32-bit program on 64-bit Windows
    BOOL(WINAPI* wow64DisableWow64FsRedirection)(PVOID*);
    BOOL(WINAPI* wow64RevertWow64FsRedirection)(PVOID);
    // advapi32, 64-bit Windows
    LONG(WINAPI* regDisableReflectionKey)(HKEY);
    LONG(WINAPI* regEnableReflectionKey)(HKEY);
    // advapi32, 64-bit Windows XP and Vista on
    LONG(WINAPI* regDeleteKeyExA)(HKEY, LPCSTR, REGSAM, DWORD);
};

const LateBoundFunctions& lateBound();

// The function NAME of a module the caller loaded and holds, for modules the table cannot load
// at its first use; null when the module or the function is missing.
void* moduleFunction(HMODULE module, const char* name);

template <typename Function>
void lookUpFunction(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(moduleFunction(module, name));
}

}  // namespace gbsetup
