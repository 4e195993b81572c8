// gbsetup verify: exit 0 only when the installer would accept its package and extract
// every member intact, its installer options, if it carries any, can be read whole, and the
// signatures of the installer and of its uninstaller, if any, cover unchanged bytes.
#include <iostream>

#include "package/package.h"
#include "packer/commands.h"
#include "packer/gbk.h"
#include "packer/installer.h"
#include "packer/zip_reader.h"

namespace gbsetup::packer {

const char* const kVerifyUsage =
    "usage: gbsetup verify SETUP.exe\n"
    "  Checks an installer as it would install: the package's digest, its archive, every\n"
    "  member's data against its CRC, its options, and the signatures of the installer and of\n"
    "  the uninstaller it writes (whether the signed bytes are intact, not who signed them).\n"
    "  Exit code 0 when all is sound, 1 with the fault named.\n";

namespace {

int refuse(const std::string& path, const std::string& reason) {
    std::cerr << escapeControls(path + ": " + reason) << "\n";
    return 1;
}

// Empty when the signature is absent or intact.
std::string stateProblem(const std::string& signature, const SignatureCheck& check) {
    switch (check.state) {
        case SignatureState::Unsigned:
        case SignatureState::Intact: return {};
        case SignatureState::Altered:
            return signature + " (" + check.digest + ") does not match: the signed bytes changed after signing";
        case SignatureState::Damaged: return signature + " is damaged: " + check.problem;
        case SignatureState::UnknownDigest:
            return signature + "'s digest " + check.digest + " is not one this gbsetup checks";
    }
    return {};
}

// Empty when the signature is absent, or intact with every signature nested in it.
std::string signatureProblem(const char* whose, const SignatureCheck& check) {
    std::string problem = stateProblem(std::string("the ") + whose + "'s signature", check);
    for (std::size_t i = 0; i < check.nested.size() && problem.empty(); ++i)
        problem = stateProblem(std::string("the ") + whose + "'s nested signature", check.nested[i]);
    return problem;
}

// ", installer signed (sha1, sha256)": the digests of the signature and of those nested in it.
std::string signatureSummary(const char* whose, const SignatureCheck& check) {
    if (check.state != SignatureState::Intact) return "";
    std::string digests = check.digest;
    for (const SignatureCheck& nested : check.nested) digests += ", " + nested.digest;
    return std::string(", ") + whose + " signed (" + digests + ")";
}

}  // namespace

int runVerify(int argc, char** argv) {
    if (argc == 1 && isHelpOption(argv[0])) {
        std::cout << kVerifyUsage;
        return 0;
    }
    if (argc != 1) {
        std::cerr << kVerifyUsage;
        return 2;
    }
    const std::string path = argv[0];
    InstallerFile installer;
    std::string error;
    if (!installer.open(path, error)) return refuse("gbsetup verify", error);

    const PackageView view = viewPackage(installer.package());
    if (view.verdict == PackageVerdict::Incomplete)
        return refuse(path, "digest mismatch: computed " + view.computedDigest + ", stored \"" +
                                gbkToUtf8(view.storedDigest.substr(0, 64)) + "\"");
    if (view.verdict == PackageVerdict::Damaged) return refuse(path, "the package holds no archive");

    std::string optionsProblem;
    const OptionsReading options = readCarriedOptions(installer.image(), optionsProblem);
    // An installer acts on neither (it installs as one without options): damage made after
    // packing, or the options of a later packer, which this one cannot check.
    if (options.verdict == OptionsVerdict::Damaged)
        return refuse(path, "the installer options are damaged: " + optionsProblem);
    if (options.verdict == OptionsVerdict::UnknownVersion)
        return refuse(path, "the installer options are of format version " + std::to_string(options.formatVersion) +
                                ", newer than this gbsetup reads; verify with a newer gbsetup");

    const InstallerSignatures signatures = checkSignatures(installer.image(), fieldText(view, Field::SoftwareName));
    for (const auto& [whose, check] :
         {std::pair{"installer", &signatures.installer}, std::pair{"uninstaller", &signatures.uninstaller}})
        if (const std::string p = signatureProblem(whose, *check); !p.empty()) return refuse(path, p);

    const ByteView archive = view.archive();
    std::vector<ArchiveMember> members;
    if (!readArchiveMembers(archive, members, error)) return refuse(path, "archive: " + error);
    if (const std::string p = archiveSuitabilityProblem(archive, members); !p.empty())
        return refuse(path, "archive: " + p);
    if (!checkArchiveData(archive, members, error)) return refuse(path, "archive: " + error);
    std::cout << path << ": OK, digest " << view.computedDigest << ", " << members.size() << " members, "
              << (options.verdict == OptionsVerdict::Accepted
                      ? "installer options of format " + std::to_string(options.formatVersion)
                      : std::string("no installer options"))
              << signatureSummary("installer", signatures.installer)
              << signatureSummary("uninstaller", signatures.uninstaller) << "\n";
    return 0;
}

}  // namespace gbsetup::packer
