// The package reader on arbitrary installer bytes: finding the package in a PE image,
// the digest, the field lookups and the settings with their defaults.
#include <cstddef>
#include <cstdint>

#include "package/package.h"
#include "package/pe_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const gbsetup::ByteView input(data, size);
    const gbsetup::PackageReading asPackage = gbsetup::readPackage(input);
    if (asPackage.computedDigest.size() != gbsetup::kDigestLength) __builtin_trap();
    if (asPackage.verdict == gbsetup::PackageVerdict::Accepted && asPackage.settings.archiveBytes.empty()) __builtin_trap();
    gbsetup::readPackage(gbsetup::appendedPackage(input));
    return 0;
}
