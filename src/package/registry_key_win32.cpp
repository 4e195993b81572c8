/*
 * Opens, creates and edits registry keys through the ANSI Win32 functions, keeping or returning
 * each LONG result. Opening and creating fold the view flag into the access mask, while deletion
 * takes the view anew as an argument.
 */
#include "package/registry_key_win32.h"

#include "package/late_bound_win32.h"

namespace gbsetup {

RegistryKey::RegistryKey(HKEY parent, const char* path, REGSAM access, RegistryView view) {
    status_ = RegOpenKeyExA(parent, path, 0, access | static_cast<REGSAM>(view), key_.out());
    // After a failed open no handle is left for Closer to close; the reason stays in status_.
    if (status_ != ERROR_SUCCESS) key_.release();
}

RegistryKey RegistryKey::create(HKEY parent, const char* path, REGSAM access, RegistryView view) {
    RegistryKey key;
    key.status_ = RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access | static_cast<REGSAM>(view),
                                  nullptr, key.key_.out(), nullptr);
    if (key.status_ != ERROR_SUCCESS) key.key_.release();
    return key;
}

LONG RegistryKey::queryValue(const char* name, DWORD* type, void* data, DWORD* size) const {
    return RegQueryValueExA(key_.get(), name, nullptr, type, static_cast<BYTE*>(data), size);
}

LONG RegistryKey::setValue(const char* name, DWORD type, const void* data, DWORD size) const {
    return RegSetValueExA(key_.get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

LONG RegistryKey::deleteSubkey(const char* name, RegistryView view) const {
    // RegDeleteKeyA has no view parameter, so where this pointer is null the view is ignored.
    if (const auto deleteKeyEx = lateBound().regDeleteKeyExA) {
        return deleteKeyEx(key_.get(), name, static_cast<REGSAM>(view), 0);
    }
    return RegDeleteKeyA(key_.get(), name);
}

}  // namespace gbsetup
