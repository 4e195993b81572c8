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
    const HMODULE advapi = GetModuleHandleA("advapi32.dll");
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
