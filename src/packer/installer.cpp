/*
 * Reads installers back and judges them: whether a stub can carry a package, whether a newly built
 * installer yields what was put into it, and which options, signatures and fields an existing one
 * holds. The PE layout shows where the appended package begins, and scanPackage splits that
 * package into fields and computes its digest. Package fields are handed on as views, so the
 * installer's bytes must outlive them.
 */
#include "packer/installer.h"

#include "package/pe_payload.h"
#include "package/uninstaller_image.h"
#include "package/uninstaller_mark.h"
#include "packer/exe_resources.h"

namespace gbsetup::packer {
namespace {

// The installer's defaults: what it holds for a package whose texts are all empty.
const InstallerSettings& installerDefaults() {
    // Built once, on the first call. Writing a nearly empty package and reading it back takes the
    // defaults from readPackage itself, so there is no second list here to keep in step.
    static const InstallerSettings defaults = [] {
        PackageFields fields;
        fields[Field::Archive] = {'P', 'K'};
        ByteBuffer package;
        std::string unused;
        writePackage(fields, package, unused);
        InstallerSettings settings = readPackage(package).settings;
        settings.archiveBytes = PackageBytes();  // it viewed the package made here
        return settings;
    }();
    return defaults;
}

// Returns a reference into `s`, which must outlive its use. A field without a text setting, such
// as Archive, gives the static empty text, since a reference to a local one would dangle.
const Text& settingsText(const InstallerSettings& s, Field field) {
    switch (field) {
        case Field::LicenceTitle: return s.licenceTitle;
        case Field::LicenceText: return s.licenceText;
        case Field::InstallTitle: return s.installTitle;
        case Field::InstallText: return s.installText;
        case Field::RunAfterInstall: return s.runAfterInstall;
        case Field::ProcessesToEnd: return s.processesToEnd;
        case Field::DesktopShortcut: return s.desktopShortcut;
        case Field::SoftwareName: return s.softwareName;
        case Field::ErrorWebPage: return s.errorWebPage;
        default: break;
    }
    static const Text none;
    return none;
}

}  // namespace

// The texts have no subject, so a caller can put the stub's name before them.
std::string stubProblem(ByteView stub) {
    PeLayout layout;
    if (!readPeLayout(stub, layout)) return "is not a Windows PE program";
    // Tested before the image's end, because a signature normally lies after the image too and
    // would otherwise be reported as appended data.
    if (layout.certificateStart != 0) return "is signed; pack with the unsigned stub and sign the finished installer";
    if (layout.imageEnd != stub.size()) return "already carries data after its image (a package?)";
    return {};
}

bool checkInstaller(ByteView installer, std::size_t stubSize, ByteView options, const PackageFields& fields,
                    ByteView archive, Text& digest, std::string& error) {
    ByteView carriedOptions;
    // Absent, damaged and differing options all end in this one message, which replaces any reason
    // the lookup gave.
    if (findOptionsResource(installer, carriedOptions, error) != ResourceLookup::Found ||
        !bytesEquals(carriedOptions, options)) {
        error = "the installer's resources do not give back the installer options written into them";
        return false;
    }
    const ByteView carried = appendedPackage(installer);
    // Compares addresses, not contents: with a stub of 200,000 bytes, the package must be found at
    // exactly offset 200,000.
    if (carried.data() != installer.data() + stubSize) {
        error = "the installer's package is not found where it was appended";
        return false;
    }
    // The installer's own reading.
    const PackageScan scan = scanPackage(carried);
    if (!scan.digestMatches()) {
        error = "the installer refuses the written package (digest " + scan.computedDigest + ")";
        return false;
    }
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const Field f = static_cast<Field>(i);
        const ByteView value = scan.fields[i];
        // The archive is itself a view into `installer`, so the same start and size mean the same
        // bytes, without comparing up to 1 GiB. The other fields come from separate buffers and
        // are compared by content.
        const bool same = f == Field::Archive ? value.data() == archive.data() && value.size() == archive.size()
                                              : bytesEquals(value, fields[f]);
        if (!same) {
            error = std::string(fieldName(f)) + ": the installer would not read it back unchanged";
            return false;
        }
    }
    // Set only once every check has passed; on failure the caller's digest is left as it was.
    digest = scan.computedDigest;
    return true;
}

OptionsReading readCarriedOptions(ByteView installer, std::string& problem) {
    ByteView resource;
    std::string error;
    switch (findOptionsResource(installer, resource, error)) {
        // Having no options is not an error: the caller gets a default reading and `problem` stays
        // untouched.
        case ResourceLookup::Absent: return OptionsReading();
        case ResourceLookup::Damaged: {
            OptionsReading reading;
            reading.verdict = OptionsVerdict::Damaged;
            problem = error;
            return reading;
        }
        case ResourceLookup::Found: break;
    }
    const OptionsReading reading = readInstallerOptions(resource);
    if (reading.verdict == OptionsVerdict::Damaged) problem = reading.problem;
    return reading;
}

InstallerSignatures checkSignatures(ByteView installer, const Text& softwareName) {
    InstallerSignatures signatures;
    // The two signatures are judged independently: the result for the installer stands whatever
    // happens with the uninstaller below.
    signatures.installer = checkSignature(installer);
    WholeView file(installer);
    ByteBuffer uninstaller;
    UninstallerSigning signing = UninstallerSigning::Unsigned;
    // When no uninstaller image can be made, its check keeps its initial value.
    if (!uninstallerImage(file, uninstallerMark(softwareName), uninstaller, signing)) return signatures;
    switch (signing) {
        case UninstallerSigning::Unsigned: break;
        // The signature is checked against the rebuilt bytes in `uninstaller`, not against the
        // form in which the installer carries it.
        case UninstallerSigning::Signed: signatures.uninstaller = checkSignature(uninstaller); break;
        case UninstallerSigning::Damaged:
            signatures.uninstaller.state = SignatureState::Damaged;
            signatures.uninstaller.problem = "the carried signature cannot be read, or is of a later format";
            break;
        case UninstallerSigning::ForAnotherImage:
            signatures.uninstaller.state = SignatureState::Damaged;
            signatures.uninstaller.problem =
                "the carried signature was made for another uninstaller than this installer writes";
            break;
    }
    return signatures;
}

const char* signatureStateName(SignatureState state) {
    switch (state) {
        case SignatureState::Unsigned: return "none";
        case SignatureState::Intact: return "intact";
        case SignatureState::Altered: return "altered";
        case SignatureState::Damaged: return "damaged";
        case SignatureState::UnknownDigest: return "unknownDigest";
    }
    // Reached only by a value outside the enumeration. With no default case, compilers can warn
    // when a new state lacks a name.
    return "";
}

bool InstallerFile::open(const std::string& path, std::string& error) {
    // Limits the whole file to 64 MiB + 1024 MiB = 1088 MiB; package() and image() are meant for
    // use only after open has returned true.
    if (!file_.open(path, kMaxStubBytes + kMaxPackageBytes, error)) return false;
    PeLayout layout;
    // The layout is not used further; reading it separates "no PE program" from "no package" in
    // the message.
    if (!readPeLayout(file_.view(), layout)) {
        error = path + ": is not a Windows PE program";
        return false;
    }
    package_ = appendedPackage(file_.view());
    if (package_.empty()) {
        error = path + ": carries no install package";
        return false;
    }
    // The limit on the file does not bound the package: a 1 MiB stub with a 1050 MiB package
    // passes that one and stops here.
    if (package_.size() > kMaxPackageBytes) {
        error = path + ": its package is larger than " + std::to_string(kMaxPackageBytes >> 20) +
                " MiB, more than an installer may carry";
        return false;
    }
    return true;
}

PackageView viewPackage(ByteView package) {
    PackageView view;
    const PackageScan scan = scanPackage(package);
    view.computedDigest = scan.computedDigest;
    view.storedDigest = scan.storedDigest;
    view.fields = scan.fields;
    // The digest comes first: when it does not match, a missing archive may be just a result of
    // the cut or changed bytes, so Damaged is kept for a package whose digest holds.
    if (!scan.digestMatches()) view.verdict = PackageVerdict::Incomplete;
    else if (view.archive().empty()) view.verdict = PackageVerdict::Damaged;
    else view.verdict = PackageVerdict::Accepted;
    return view;
}

Text fieldText(const PackageView& view, Field field) {
    const Text text = bytesToText(view.fields[static_cast<std::size_t>(field)]);
    // The test comes after the cut at NUL, so a field that begins with a NUL byte also gets the
    // default, while "A", NUL, "B" gives "A".
    return text.empty() ? settingsText(installerDefaults(), field) : text;
}

}  // namespace gbsetup::packer
