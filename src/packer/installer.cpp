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

bool checkInstaller(ByteView installer, std::size_t stubSize, const PackageFields& fields, ByteView archive,
                    Text& digest, std::string& error) {
    const ByteView carried = appendedPackage(installer);
    if (carried.data() != installer.data() + stubSize) {
        error = "the installer's package is not found where it was appended";
        return false;
    }
    // The installer's own reading, without its copy of the archive.
    const PackageDigests digests = readPackageDigests(carried);
    if (!digests.match()) {
        error = "the installer refuses the written package (digest " + digests.computedDigest + ")";
        return false;
    }
    const std::array<ByteView, kFieldCount> values = readFields(digests.installData);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        const bool same = f == Field::Archive
                              ? values[i].data() == archive.data() && values[i].size() == archive.size()
                              : bytesEquals(values[i], fields[f]);
        if (!same) {
            error = std::string(fieldName(f)) + ": the installer would not read it back unchanged";
            return false;
        }
    }
    digest = digests.computedDigest;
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
