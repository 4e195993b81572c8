// Registry addresses: which key and value an address names, and the root key codes.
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

}  // namespace gbsetup
