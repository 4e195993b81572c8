#include "package/late_bound_win32.h"

namespace gbsetup {
namespace {

LateBoundFunctions lookUpAll() {
    LateBoundFunctions table;
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    lookUpFunction(kernel, "SetDefaultDllDirectories", table.setDefaultDllDirectories);
    lookUpFunction(kernel, "PrefetchVirtualMemory", table.prefetchVirtualMemory);
    lookUpFunction(kernel, "Wow64DisableWow64FsRedirection", table.wow64DisableWow64FsRedirection);
    lookUpFunction(kernel, "Wow64RevertWow64FsRedirection", table.wow64RevertWow64FsRedirection);
    // Loaded, not just looked up, so that the table does not depend on what else the program
    // imports; a KnownDLL, it comes from System32 only. The reference is held for the whole run.
    const HMODULE advapi = LoadLibraryA("advapi32.dll");
    lookUpFunction(advapi, "RegDisableReflectionKey", table.regDisableReflectionKey);
    lookUpFunction(advapi, "RegEnableReflectionKey", table.regEnableReflectionKey);
    lookUpFunction(advapi, "RegDeleteKeyExA", table.regDeleteKeyExA);
    return table;
}

}  // namespace

void* moduleFunction(HMODULE module, const char* name) {
    return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

const LateBoundFunctions& lateBound() {
    static const LateBoundFunctions table = lookUpAll();
    return table;
}

}  // namespace gbsetup
