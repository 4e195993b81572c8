// An installer is the stub's PE image with the package appended.
#pragma once

#include <cstdint>
#include <string>

#include "package/package.h"

namespace gbsetup::packer {

inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

// Empty when `stub` can carry a package: a PE image with nothing appended and no signature.
std::string stubProblem(ByteView stub);

// Writes the package, appends it to the stub and reads the result back as the installer
// will; any field that would not come back unchanged is an error naming it.
bool buildInstaller(ByteView stub, const PackageFields& fields, ByteBuffer& installer, std::string& error);

// Reads an installer and finds its package; false, with the reason, when it carries none.
bool readInstallerPackage(const std::string& path, ByteBuffer& file, ByteView& package, std::string& error);

}  // namespace gbsetup::packer
