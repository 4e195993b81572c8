// An installer is the stub's PE image with the package appended.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "package/installer_options.h"
#include "package/package.h"
#include "packer/authenticode.h"
#include "packer/files.h"

namespace gbsetup::packer {

inline constexpr std::uint64_t kMaxPackageBytes = 1ull << 30;
// Room for the stub's image with its icons, and for a signature after the package.
inline constexpr std::uint64_t kMaxStubBytes = 64ull << 20;

// Empty when `stub` can carry a package: a PE image with nothing appended and no signature.
std::string stubProblem(ByteView stub);

// Reads an installer back as the installer itself will: the options in its resources, which
// must be `options`; the package right after the stub, its digest, and every field, which
// must equal `fields`, but for the archive, which must be exactly the bytes of `archive` (a
// view into `installer`). `digest` is the package's digest.
bool checkInstaller(ByteView installer, std::size_t stubSize, ByteView options, const PackageFields& fields,
                    ByteView archive, Text& digest, std::string& error);

// The installer options in an installer's resources, as the installer reads them. Damaged
// also when the resources themselves cannot be read; `problem` then says what is wrong.
OptionsReading readCarriedOptions(ByteView installer, std::string& problem);

// The installer's own signature, and that of the uninstaller it writes for `softwareName`,
// checked on the uninstaller as the installer makes it: a carried signature that cannot be
// read, or that was made for another uninstaller, is Damaged.
struct InstallerSignatures {
    SignatureCheck installer;
    SignatureCheck uninstaller;
};
InstallerSignatures checkSignatures(ByteView installer, const Text& softwareName);

// "none", "intact", "altered", "damaged" or "unknownDigest".
const char* signatureStateName(SignatureState state);

// An installer mapped for reading, and the package it carries.
class InstallerFile {
public:
    // False, with the reason, when the file is no PE image, carries no package or is larger
    // than an installer can be.
    bool open(const std::string& path, std::string& error);
    ByteView package() const { return package_; }
    ByteView image() const { return file_.view(); }  // the whole file

private:
    MappedFile file_;
    ByteView package_;
};

// A package as the installer reads it, its fields as views into the package. The fields are
// read from a refused package too, so that they can be shown.
struct PackageView {
    PackageVerdict verdict = PackageVerdict::Incomplete;
    Text computedDigest;
    Text storedDigest;
    std::array<ByteView, kFieldCount> fields;
    ByteView archive() const { return fields[static_cast<std::size_t>(Field::Archive)]; }
};
PackageView viewPackage(ByteView package);

// A text field as the installer holds it: cut at a NUL byte, and its default when empty.
Text fieldText(const PackageView& view, Field field);

}  // namespace gbsetup::packer
