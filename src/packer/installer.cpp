#include "packer/installer.h"

#include "package/pe_payload.h"
#include "packer/files.h"

namespace gbsetup::packer {

std::string stubProblem(ByteView stub) {
    PeLayout layout;
    if (!readPeLayout(stub, layout)) return "is not a Windows PE program";
    if (layout.certificateStart != 0)
        return "is signed; pack with the unsigned stub and sign the finished installer";
    if (layout.imageEnd != stub.size()) return "already carries data after its image (a package?)";
    return {};
}

bool writeInstallerPackage(const PackageFields& fields, ByteBuffer& package, std::string& error) {
    if (!writePackage(fields, package, error)) return false;
    if (package.size() > kMaxPackageBytes) {
        error = "the package is " + std::to_string(package.size() >> 20) +
                " MiB; an installer may carry at most 1024 MiB";
        return false;
    }
    return true;
}

bool checkInstaller(ByteView installer, std::size_t stubSize, const PackageFields& fields, Text& digest,
                    std::string& error) {
    const ByteView carried = appendedPackage(installer);
    if (carried.data() != installer.data() + stubSize) {
        error = "the installer's package is not found where it was appended";
        return false;
    }
    const PackageReading reading = readPackage(carried);
    if (reading.verdict != PackageVerdict::Accepted || !textEquals(reading.storedDigest, reading.computedDigest)) {
        error = "the installer refuses the written package (digest " + reading.computedDigest + ")";
        return false;
    }
    const ByteView data = extractField(carried, kInstallDataMarkers.open, kInstallDataMarkers.close);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        if (!bytesEquals(rawField(data, f), fields[f])) {
            error = std::string(fieldName(f)) + ": the installer would not read it back unchanged";
            return false;
        }
    }
    digest = reading.computedDigest;
    return true;
}

bool readInstallerPackage(const std::string& path, ByteBuffer& file, ByteView& package, std::string& error) {
    if (!readFileBytes(path, file, error)) return false;
    PeLayout layout;
    if (!readPeLayout(file, layout)) {
        error = path + ": is not a Windows PE program";
        return false;
    }
    package = appendedPackage(file);
    if (package.empty()) {
        error = path + ": carries no install package";
        return false;
    }
    return true;
}

}  // namespace gbsetup::packer
