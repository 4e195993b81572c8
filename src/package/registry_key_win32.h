// A registry key, opened or created in the view its opener chooses, closed when its owner goes.
#pragma once

#include <windows.h>

#include "package/owned_handle_win32.h"

namespace gbsetup {

// On 64-bit Windows a 32-bit program sees its own view of parts of the registry; the 64-bit
// view is where the system's lists are read. 32-bit Windows ignores the flag.
enum class RegistryView : REGSAM {
    Own = 0,
    SixtyFourBit = KEY_WOW64_64KEY,
};

class RegistryKey {
public:
    // Opens path below parent; a null path opens the parent itself.
    RegistryKey(HKEY parent, const char* path, REGSAM access, RegistryView view = RegistryView::Own);
    // Creates the key, or opens it where it exists.
    static RegistryKey create(HKEY parent, const char* path, REGSAM access, RegistryView view);

    bool isOpen() const { return key_.isValid(); }
    HKEY get() const { return key_.get(); }
    // The open's or the creation's result.
    LONG status() const { return status_; }

    // RegQueryValueExA on the key; a null or empty name reads the default value.
    LONG queryValue(const char* name, DWORD* type, void* data, DWORD* size) const;
    LONG setValue(const char* name, DWORD type, const void* data, DWORD size) const;
    // Deletes a subkey that has no subkeys of its own, in the view (where the system can choose one).
    LONG deleteSubkey(const char* name, RegistryView view) const;

private:
    struct Closer : NullIsNone {
        static void close(HKEY key) { RegCloseKey(key); }
    };
    RegistryKey() = default;

    Owned<HKEY, Closer> key_;
    LONG status_ = ERROR_INVALID_HANDLE;
};

}  // namespace gbsetup
