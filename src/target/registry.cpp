/*
 * Cuts an address at its last backslash, so "A\B\C" gives the key path "A\B" and the value name
 * "C".
 */
#include "target/registry.h"

namespace gbsetup {

RegistryAddress splitRegistryAddress(const Text& address) {
    if (textEquals(rightText(address, 1), "\\")) return {address, Text()};
    const std::int32_t p = findTextLast(address, "\\");
    if (p == -1) return {address, Text()};
    const std::int32_t n = textLength(address);
    return {leftText(address, p - 1), rightText(address, n - p)};
}

}  // namespace gbsetup
