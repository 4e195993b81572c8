// Read-only access to the registry by root and address. On a 64-bit Windows, keys are opened
// in the registry's 64-bit view, although the installer is a 32-bit program.
#pragma once

#include <windows.h>

#include "target/registry.h"

namespace gbsetup {

// True when the key opens and, for a named value, the value holds at least one byte.
bool registryEntryExists(RegistryRoot root, const Text& address);

// The value's data, or the empty buffer when anything is missing. The data's registry
// type is not looked at.
ByteBuffer readRegistryBytes(RegistryRoot root, const Text& address);

// The value's data up to its first zero byte; nothing is expanded or converted.
Text readRegistryText(RegistryRoot root, const Text& address);

// True when the system reports a 64-bit processor architecture for itself (IA64 or AMD64).
bool isNative64BitSystem();

}  // namespace gbsetup
