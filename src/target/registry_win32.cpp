#include "target/registry_win32.h"

#include <windows.h>

namespace gbsetup {
namespace {

constexpr REGSAM kReadAccess = 0x20019;         // KEY_READ
constexpr REGSAM kExistenceAccess64 = 0x20119;  // KEY_READ | KEY_WOW64_64KEY
constexpr REGSAM kQueryAccess64 = 0x101;        // KEY_QUERY_VALUE | KEY_WOW64_64KEY
static_assert(kReadAccess == KEY_READ);
static_assert(kExistenceAccess64 == (KEY_READ | KEY_WOW64_64KEY));
static_assert(kQueryAccess64 == (KEY_QUERY_VALUE | KEY_WOW64_64KEY));

[[noreturn]] void stopForUnknownRoot(RegistryRootCode root) {
    const Text message = concatText({"内部错误：注册表根键代码 ", numberToText(root), " 不在 1 到 5 之间。"});
    FatalAppExitA(0, message.c_str());
    ExitProcess(1);  // not reached: FatalAppExitA ends the process
}

HKEY rootKeyFor(RegistryRootCode root) {
    switch (root) {
        case 1: return HKEY_CLASSES_ROOT;
        case 2: return HKEY_CURRENT_CONFIG;
        case 3: return HKEY_CURRENT_USER;
        case 4: return HKEY_LOCAL_MACHINE;
        case 5: return HKEY_USERS;
        default: stopForUnknownRoot(root);
    }
}

const char* nullIfEmpty(const Text& t) { return t.empty() ? nullptr : t.c_str(); }

// Functions that older systems lack: looked up in the already loaded module at every use.
template <typename Function>
Function lateBound(const char* module, const char* name) {
    const HMODULE handle = GetModuleHandleA(module);
    if (!handle) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

using RedirectionDisableFn = BOOL(WINAPI*)(PVOID*);
using RedirectionRevertFn = BOOL(WINAPI*)(PVOID);
using ReflectionFn = LONG(WINAPI*)(HKEY);

// File-system redirection switched off for the calling thread while this lives. Both
// functions are looked up before anything is switched, so a state that was switched
// off can always be restored; a missing one counts as a failed switch.
class RedirectionOff {
public:
    RedirectionOff() : revert_(lateBound<RedirectionRevertFn>("kernel32.dll", "Wow64RevertWow64FsRedirection")) {
        const auto disable = lateBound<RedirectionDisableFn>("kernel32.dll", "Wow64DisableWow64FsRedirection");
        switchedOff_ = disable && revert_ && disable(&saved_) != 0;
    }
    ~RedirectionOff() {
        if (switchedOff_) revert_(saved_);
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

    bool switchedOff() const { return switchedOff_; }

private:
    RedirectionRevertFn revert_;
    PVOID saved_ = nullptr;
    bool switchedOff_ = false;
};

// Registry reflection switched off for an open key while this lives; the calls' results
// are ignored, and a missing function is skipped.
class ReflectionOff {
public:
    explicit ReflectionOff(HKEY key) : key_(key) {
        if (const auto disable = lateBound<ReflectionFn>("advapi32.dll", "RegDisableReflectionKey")) disable(key_);
    }
    ~ReflectionOff() {
        if (const auto enable = lateBound<ReflectionFn>("advapi32.dll", "RegEnableReflectionKey")) enable(key_);
    }
    ReflectionOff(const ReflectionOff&) = delete;
    ReflectionOff& operator=(const ReflectionOff&) = delete;

private:
    HKEY key_;
};

// The size query: true and the size when the value exists.
bool queryValueSize(HKEY key, const Text& valueName, DWORD& size) {
    size = 0;
    return RegQueryValueExA(key, nullIfEmpty(valueName), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

bool valueHasData(HKEY key, const Text& valueName) {
    DWORD size = 0;
    return queryValueSize(key, valueName, size) && static_cast<std::int32_t>(size) > 0;
}

// The data as long as the size query reported; the second query's outcome is not
// tested, so a value that changed in between leaves zero bytes behind.
ByteBuffer queryValueData(HKEY key, const Text& valueName) {
    DWORD size = 0;
    if (!queryValueSize(key, valueName, size)) return ByteBuffer();
    ByteBuffer data = blankBytes(static_cast<std::int32_t>(size));
    DWORD length = static_cast<DWORD>(data.size());
    RegQueryValueExA(key, nullIfEmpty(valueName), nullptr, nullptr, data.empty() ? nullptr : data.data(), &length);
    return data;
}

}  // namespace

bool isNative64BitSystem() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    const std::int32_t architecture = readInt32(ByteView(reinterpret_cast<const std::uint8_t*>(&info), sizeof info));
    return architecture == PROCESSOR_ARCHITECTURE_IA64 || architecture == PROCESSOR_ARCHITECTURE_AMD64;
}

bool registryEntryExists(RegistryRootCode root, const Text& address) {
    const HKEY rootKey = rootKeyFor(root);
    const RegistryAddress parts = splitRegistryAddress(address);
    if (!isNative64BitSystem()) {
        const OpenKey key(rootKey, nullIfEmpty(parts.keyPath), kReadAccess);
        if (!key.isOpen()) return false;
        return parts.valueName.empty() || valueHasData(key.get(), parts.valueName);
    }
    const RedirectionOff redirection;
    if (!redirection.switchedOff()) return false;
    const OpenKey key(rootKey, nullIfEmpty(parts.keyPath), kExistenceAccess64);
    if (!key.isOpen()) return false;
    if (parts.valueName.empty()) return true;
    const ReflectionOff reflection(key.get());
    return valueHasData(key.get(), parts.valueName);
}

ByteBuffer readRegistryBytes(RegistryRootCode root, const Text& address) {
    const HKEY rootKey = rootKeyFor(root);
    const RegistryAddress parts = splitRegistryAddress(address);
    if (!isNative64BitSystem()) {
        const OpenKey key(rootKey, nullIfEmpty(parts.keyPath), kReadAccess);
        if (!key.isOpen()) return ByteBuffer();
        return queryValueData(key.get(), parts.valueName);
    }
    const RedirectionOff redirection;
    if (!redirection.switchedOff()) return ByteBuffer();
    const OpenKey key(rootKey, nullIfEmpty(parts.keyPath), kQueryAccess64);
    if (!key.isOpen()) return ByteBuffer();
    const ReflectionOff reflection(key.get());
    return queryValueData(key.get(), parts.valueName);
}

Text readRegistryText(RegistryRootCode root, const Text& address) {
    return bytesToText(readRegistryBytes(root, address));
}

}  // namespace gbsetup
