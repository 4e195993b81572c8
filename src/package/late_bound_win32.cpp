#include "package/late_bound_win32.h"

namespace gbsetup {
namespace {

template <typename Function>
void lookUp(HMODULE module, const char* name, Function& function) {
    function = module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

LateBoundFunctions lookUpAll() {
    LateBoundFunctions table;
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    lookUp(kernel, "SetDefaultDllDirectories", table.setDefaultDllDirectories);
    lookUp(kernel, "PrefetchVirtualMemory", table.prefetchVirtualMemory);
    lookUp(kernel, "Wow64DisableWow64FsRedirection", table.wow64DisableWow64FsRedirection);
    lookUp(kernel, "Wow64RevertWow64FsRedirection", table.wow64RevertWow64FsRedirection);
    // Loaded, not just looked up, so that the table does not depend on what else the program
    // imports; a KnownDLL, it comes from System32 only. The reference is held for the whole run.
    const HMODULE advapi = LoadLibraryA("advapi32.dll");
    lookUp(advapi, "RegDisableReflectionKey", table.regDisableReflectionKey);
    lookUp(advapi, "RegEnableReflectionKey", table.regEnableReflectionKey);
    lookUp(advapi, "RegDeleteKeyExA", table.regDeleteKeyExA);
    return table;
}

}  // namespace

const LateBoundFunctions& lateBound() {
    static const LateBoundFunctions table = lookUpAll();
    return table;
}

}  // namespace gbsetup
