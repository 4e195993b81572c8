// gbsetup inspect: the package's fields, digest status and archive members.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "package/package.h"
#include "packer/commands.h"
#include "packer/gbk.h"
#include "packer/files.h"
#include "packer/installer.h"
#include "packer/zip_reader.h"

namespace gbsetup::packer {
namespace {

const char* const kUsage =
    "usage: gbsetup inspect SETUP.exe [--json]\n"
    "  Shows the package's fields, whether its digest matches, and the archive's members.\n"
    "  --json  the same as one JSON object\n";

std::string jsonString(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// The settings the installer would hold; for a package it refuses, those it would hold
// were the digest right, so the fields can still be looked at.
InstallerSettings settingsAsRead(ByteView package, const PackageReading& reading) {
    if (reading.verdict == PackageVerdict::Accepted) return reading.settings;
    const ByteView data = extractField(package, kInstallDataMarkers.open, kInstallDataMarkers.close);
    const ByteBuffer repaired = concatBytes({viewOf(kInstallDataMarkers.open), data, viewOf(kInstallDataMarkers.close),
                                             viewOf(kIntegrityMarkers.open), viewOf(reading.computedDigest),
                                             viewOf(kIntegrityMarkers.close)});
    InstallerSettings settings = readPackage(repaired).settings;
    settings.archiveBytes = rawField(data, Field::Archive).toBuffer();
    return settings;
}

const char* verdictName(PackageVerdict v) {
    switch (v) {
        case PackageVerdict::Accepted: return "accepted";
        case PackageVerdict::Incomplete: return "incomplete";
        case PackageVerdict::Damaged: return "damaged";
    }
    return "";
}

struct FieldView {
    Field field;
    bool isText;
    std::string value;  // UTF-8 text, or empty for bytes
    std::size_t size;
};

std::vector<FieldView> fieldViews(const InstallerSettings& s) {
    auto text = [](Field f, const Text& t) { return FieldView{f, true, gbkToUtf8(t), t.size()}; };
    auto bytes = [](Field f, const ByteBuffer& b) { return FieldView{f, false, {}, b.size()}; };
    return {bytes(Field::Archive, s.archiveBytes),       text(Field::LicenceTitle, s.licenceTitle),
            text(Field::LicenceText, s.licenceText),     text(Field::InstallTitle, s.installTitle),
            text(Field::InstallText, s.installText),     bytes(Field::Icon, s.iconBytes),
            bytes(Field::Cover, s.coverBytes),           text(Field::RunAfterInstall, s.runAfterInstall),
            text(Field::ProcessesToEnd, s.processesToEnd), text(Field::DesktopShortcut, s.desktopShortcut),
            text(Field::SoftwareName, s.softwareName),   text(Field::ErrorWebPage, s.errorWebPage)};
}

}  // namespace

int runInspect(int argc, char** argv) {
    std::string path;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") json = true;
        else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (path.empty() && arg.compare(0, 2, "--") != 0) path = arg;
        else {
            std::cerr << "gbsetup inspect: unexpected argument \"" << arg << "\"\n" << kUsage;
            return 2;
        }
    }
    if (path.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    ByteBuffer file;
    ByteView package;
    std::string error;
    if (!readInstallerPackage(path, file, package, error)) {
        std::cerr << "gbsetup inspect: " << error << "\n";
        return 1;
    }
    const PackageReading reading = readPackage(package);
    const InstallerSettings settings = settingsAsRead(package, reading);
    std::vector<ArchiveMember> members;
    std::string archiveError;
    if (!readArchiveMembers(settings.archiveBytes, members, archiveError)) members.clear();
    const bool digestOk = textEquals(reading.computedDigest, reading.storedDigest);

    std::ostringstream out;
    if (json) {
        out << "{\"digestOk\":" << (digestOk ? "true" : "false") << ",\"computedDigest\":"
            << jsonString(reading.computedDigest) << ",\"storedDigest\":" << jsonString(gbkToUtf8(reading.storedDigest))
            << ",\"verdict\":\"" << verdictName(reading.verdict) << "\"";
        for (const FieldView& f : fieldViews(settings)) {
            out << ",\"" << fieldName(f.field) << "\":";
            if (f.isText) out << jsonString(f.value);
            else out << f.size;
        }
        out << ",\"members\":[";
        for (std::size_t i = 0; i < members.size(); ++i) {
            const ArchiveMember& m = members[i];
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", m.crc);
            out << (i ? "," : "") << "{\"name\":" << jsonString(gbkToUtf8(m.name))
                << ",\"folder\":" << (m.folder ? "true" : "false") << ",\"size\":" << m.size
                << ",\"compressedSize\":" << m.compressedSize << ",\"method\":" << m.method << ",\"crc32\":\"" << crc
                << "\",\"modified\":" << m.modified << "}";
        }
        out << "]";
        if (!archiveError.empty()) out << ",\"archiveError\":" << jsonString(archiveError);
        out << "}\n";
    } else {
        out << "package:  " << package.size() << " bytes, " << verdictName(reading.verdict) << "\n"
            << "digest:   " << reading.computedDigest << (digestOk ? " (matches)" : " (stored: " + gbkToUtf8(reading.storedDigest) + ")") << "\n";
        for (const FieldView& f : fieldViews(settings)) {
            out << fieldName(f.field) << ": ";
            if (f.isText) {
                std::string shown = f.value;
                for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;) shown.replace(at, 2, "\n    ");
                out << shown << "\n";
            } else {
                out << f.size << " bytes\n";
            }
        }
        if (!archiveError.empty()) out << "archive: " << archiveError << "\n";
        else out << "members (" << members.size() << "):\n";
        for (const ArchiveMember& m : members) {
            char line[64];
            std::snprintf(line, sizeof line, "  %10u %10u %-7s %08x  ", m.size, m.compressedSize,
                          m.method == 8 ? "deflate" : m.method == 0 ? "stored" : "other", m.crc);
            out << line << gbkToUtf8(m.name) << "\n";
        }
    }
    std::cout << out.str();
    return 0;
}

}  // namespace gbsetup::packer
