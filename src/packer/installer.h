// An installer is the stub's PE image with the package appended.
#pragma once

#include <cstdint>
#include <string>

#include "package/package.h"

namespace gbsetup::packer {

inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;

// Empty when `stub` can carry a package: a PE image with nothing appended and no signature.
std::string stubProblem(ByteView stub);

// Reads an installer back as the installer itself will: the package right after the stub,
// its digest, and every field, which must equal `fields`, but for the archive, which must be
// exactly the bytes of `archive` (a view into `installer`). `digest` is the package's digest.
bool checkInstaller(ByteView installer, std::size_t stubSize, const PackageFields& fields, ByteView archive,
                    Text& digest, std::string& error);

// Reads an installer and finds its package; false, with the reason, when it carries none.
bool readInstallerPackage(const std::string& path, ByteBuffer& file, ByteView& package, std::string& error);

}  // namespace gbsetup::packer
