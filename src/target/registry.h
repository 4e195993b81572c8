// Registry addresses: which key and value an address names, and the root key codes.
#pragma once

#include <cstdint>

#include "package/text.h"

namespace gbsetup {

// The root keys, by their codes.
enum class RegistryRoot : std::int32_t {
    ClassesRoot = 1,
    CurrentConfig = 2,
    CurrentUser = 3,
    LocalMachine = 4,
    Users = 5,
};

// An address joins a key path and a value name with a backslash. An address ending in
// a backslash names the key itself (the backslash stays in the key path); an empty
// value name stands for the key itself, or for its default value when read.
struct RegistryAddress {
    Text keyPath;
    Text valueName;
};
RegistryAddress splitRegistryAddress(const Text& address);

}  // namespace gbsetup
