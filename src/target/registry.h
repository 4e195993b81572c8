// Read-only access to the registry. On a 64-bit Windows, keys are opened in the
// registry's 64-bit view, although the installer is a 32-bit program.
#pragma once

#include <cstdint>

#include "package/text.h"

namespace gbsetup {

// 1 HKEY_CLASSES_ROOT, 2 HKEY_CURRENT_CONFIG, 3 HKEY_CURRENT_USER, 4 HKEY_LOCAL_MACHINE,
// 5 HKEY_USERS. Any other code is a programming error that stops the program.
using RegistryRootCode = std::int32_t;

// An address joins a key path and a value name with a backslash. An address ending in
// a backslash names the key itself (the backslash stays in the key path); an empty
// value name stands for the key itself, or for its default value when read.
struct RegistryAddress {
    Text keyPath;
    Text valueName;
};
RegistryAddress splitRegistryAddress(const Text& address);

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
