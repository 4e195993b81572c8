// An installer is the stub's PE image with the package appended.
#pragma once

#include <cstdint>
#include <string>

#include "package/package.h"

namespace gbsetup::packer {

inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

// Empty when `stub` can carry a package: a PE image with nothing appended and no signature.
std::string stubProblem(ByteView stub);

// The package as writePackage lays it out, refused above kMaxPackageBytes.
bool writeInstallerPackage(const PackageFields& fields, ByteBuffer& package, std::string& error);

// Reads an installer back as the installer itself will: the package after the stub, its
// digest and every field, which must equal `fields`; else the error names the field.
// `digest` is the package's digest.
bool checkInstaller(ByteView installer, std::size_t stubSize, const PackageFields& fields, Text& digest,
                    std::string& error);

// Reads an installer and finds its package; false, with the reason, when it carries none.
bool readInstallerPackage(const std::string& path, ByteBuffer& file, ByteView& package, std::string& error);

}  // namespace gbsetup::packer
