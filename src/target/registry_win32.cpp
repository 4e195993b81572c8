#include "target/registry_win32.h"

#include <windows.h>

#include "package/late_bound_win32.h"
#include "package/registry_key_win32.h"

namespace gbsetup {
namespace {

constexpr REGSAM kReadAccess = 0x20019;  // KEY_READ
constexpr REGSAM kQueryAccess = 0x1;     // KEY_QUERY_VALUE
static_assert(kReadAccess == KEY_READ);
static_assert(kQueryAccess == KEY_QUERY_VALUE);

HKEY rootKeyFor(RegistryRoot root) {
    switch (root) {
        case RegistryRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
        case RegistryRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
        case RegistryRoot::CurrentUser: return HKEY_CURRENT_USER;
        case RegistryRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
        case RegistryRoot::Users: return HKEY_USERS;
    }
    return nullptr;
}

const char* nullIfEmpty(const Text& t) { return t.empty() ? nullptr : t.c_str(); }

// File-system redirection switched off for the calling thread while this lives. Both
// functions must be there before anything is switched, so that a state that was switched
// off can always be restored; a missing one counts as a failed switch.
class RedirectionOff {
public:
    RedirectionOff() {
        const LateBoundFunctions& functions = lateBound();
        switchedOff_ = functions.wow64DisableWow64FsRedirection && functions.wow64RevertWow64FsRedirection &&
                       functions.wow64DisableWow64FsRedirection(&saved_) != 0;
    }
    ~RedirectionOff() {
        if (switchedOff_) lateBound().wow64RevertWow64FsRedirection(saved_);
    }
    RedirectionOff(const RedirectionOff&) = delete;
    RedirectionOff& operator=(const RedirectionOff&) = delete;

    bool switchedOff() const { return switchedOff_; }

private:
    PVOID saved_ = nullptr;
    bool switchedOff_ = false;
};

// Registry reflection switched off for an open key while this lives; the calls' results
// are ignored, and a missing function is skipped.
class ReflectionOff {
public:
    explicit ReflectionOff(HKEY key) : key_(key) {
        if (const auto disable = lateBound().regDisableReflectionKey) disable(key_);
    }
    ~ReflectionOff() {
        if (const auto enable = lateBound().regEnableReflectionKey) enable(key_);
    }
    ReflectionOff(const ReflectionOff&) = delete;
    ReflectionOff& operator=(const ReflectionOff&) = delete;

private:
    HKEY key_;
};

// The size query: true and the size when the value exists.
bool queryValueSize(const RegistryKey& key, const Text& valueName, DWORD& size) {
    size = 0;
    return key.queryValue(nullIfEmpty(valueName), nullptr, nullptr, &size) == ERROR_SUCCESS;
}

bool valueHasData(const RegistryKey& key, const Text& valueName) {
    DWORD size = 0;
    return queryValueSize(key, valueName, size) && static_cast<std::int32_t>(size) > 0;
}

// The data as long as the size query reported; the second query's outcome is not
// tested, so a value that changed in between leaves zero bytes behind.
ByteBuffer queryValueData(const RegistryKey& key, const Text& valueName) {
    DWORD size = 0;
    if (!queryValueSize(key, valueName, size)) return ByteBuffer();
    ByteBuffer data = blankBytes(static_cast<std::int32_t>(size));
    DWORD length = static_cast<DWORD>(data.size());
    key.queryValue(nullIfEmpty(valueName), nullptr, data.empty() ? nullptr : data.data(), &length);
    return data;
}

}  // namespace

bool isNative64BitSystem() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    const std::int32_t architecture = readInt32(ByteView(reinterpret_cast<const std::uint8_t*>(&info), sizeof info));
    return architecture == PROCESSOR_ARCHITECTURE_IA64 || architecture == PROCESSOR_ARCHITECTURE_AMD64;
}

bool registryEntryExists(RegistryRoot root, const Text& address) {
    const HKEY rootKey = rootKeyFor(root);
    const RegistryAddress parts = splitRegistryAddress(address);
    if (!isNative64BitSystem()) {
        const RegistryKey key(rootKey, nullIfEmpty(parts.keyPath), kReadAccess);
        if (!key.isOpen()) return false;
        return parts.valueName.empty() || valueHasData(key, parts.valueName);
    }
    const RedirectionOff redirection;
    if (!redirection.switchedOff()) return false;
    const RegistryKey key(rootKey, nullIfEmpty(parts.keyPath), kReadAccess, RegistryView::SixtyFourBit);
    if (!key.isOpen()) return false;
    if (parts.valueName.empty()) return true;
    const ReflectionOff reflection(key.get());
    return valueHasData(key, parts.valueName);
}

ByteBuffer readRegistryBytes(RegistryRoot root, const Text& address) {
    const HKEY rootKey = rootKeyFor(root);
    const RegistryAddress parts = splitRegistryAddress(address);
    if (!isNative64BitSystem()) {
        const RegistryKey key(rootKey, nullIfEmpty(parts.keyPath), kReadAccess);
        if (!key.isOpen()) return ByteBuffer();
        return queryValueData(key, parts.valueName);
    }
    const RedirectionOff redirection;
    if (!redirection.switchedOff()) return ByteBuffer();
    const RegistryKey key(rootKey, nullIfEmpty(parts.keyPath), kQueryAccess, RegistryView::SixtyFourBit);
    if (!key.isOpen()) return ByteBuffer();
    const ReflectionOff reflection(key.get());
    return queryValueData(key, parts.valueName);
}

Text readRegistryText(RegistryRoot root, const Text& address) { return bytesToText(readRegistryBytes(root, address)); }

}  // namespace gbsetup
