// Read-only access to the registry. On a 64-bit Windows, keys are opened in the
// registry's 64-bit view, although the installer is a 32-bit program.
#pragma once

#include <windows.h>

#include "target/registry.h"

namespace gbsetup {

// A registry key opened with the given access, closed when its owner goes. A null path
// opens the parent itself.
class OpenKey {
public:
    OpenKey(HKEY parent, const char* path, REGSAM access) {
        if (RegOpenKeyExA(parent, path, 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~OpenKey() {
        if (key_) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    bool isOpen() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// True when the key opens and, for a named value, the value holds at least one byte.
bool registryEntryExists(RegistryRootCode root, const Text& address);

// The value's data, or the empty buffer when anything is missing. The data's registry
// type is not looked at.
ByteBuffer readRegistryBytes(RegistryRootCode root, const Text& address);

// The value's data up to its first zero byte; nothing is expanded or converted.
Text readRegistryText(RegistryRootCode root, const Text& address);

// True when the system reports a 64-bit processor architecture for itself (IA64 or AMD64).
bool isNative64BitSystem();

}  // namespace gbsetup
