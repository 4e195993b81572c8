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
                if (c < 0x20 || c == 0x7F) {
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

const char* verdictName(PackageVerdict v) {
    switch (v) {
        case PackageVerdict::Accepted: return "accepted";
        case PackageVerdict::Incomplete: return "incomplete";
        case PackageVerdict::Damaged: return "damaged";
    }
    return "";
}

// A text as the terminal shows it: its lines indented under the field's name.
std::string shownLines(const std::string& utf8) {
    std::string shown;
    std::size_t start = 0;
    for (std::size_t end; (end = utf8.find("\r\n", start)) != std::string::npos; start = end + 2)
        shown += escapeControls(utf8.substr(start, end - start)) + "\n    ";
    return shown + escapeControls(utf8.substr(start));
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
    InstallerFile installer;
    std::string error;
    if (!installer.open(path, error)) {
        std::cerr << "gbsetup inspect: " << escapeControls(error) << "\n";
        return 1;
    }
    const PackageView view = viewPackage(installer.package());
    std::vector<ArchiveMember> members;
    std::string archiveError;
    if (!readArchiveMembers(view.archive(), members, archiveError)) members.clear();
    const bool digestOk = textEquals(view.computedDigest, view.storedDigest);

    std::ostringstream out;
    if (json) {
        out << "{\"digestOk\":" << (digestOk ? "true" : "false") << ",\"computedDigest\":"
            << jsonString(view.computedDigest) << ",\"storedDigest\":" << jsonString(gbkToUtf8(view.storedDigest))
            << ",\"verdict\":\"" << verdictName(view.verdict) << "\"";
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const Field f = static_cast<Field>(i);
            out << ",\"" << fieldName(f) << "\":";
            if (kFieldFormats[i].kind == FieldKind::Text) out << jsonString(gbkToUtf8(fieldText(view, f)));
            else out << view.fields[i].size();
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
        out << "package:  " << installer.package().size() << " bytes, " << verdictName(view.verdict) << "\n"
            << "digest:   " << view.computedDigest
            << (digestOk ? " (matches)" : " (stored: " + escapeControls(gbkToUtf8(view.storedDigest)) + ")") << "\n";
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const Field f = static_cast<Field>(i);
            out << fieldName(f) << ": ";
            if (kFieldFormats[i].kind == FieldKind::Text) out << shownLines(gbkToUtf8(fieldText(view, f))) << "\n";
            else out << view.fields[i].size() << " bytes\n";
        }
        if (!archiveError.empty()) out << "archive: " << escapeControls(archiveError) << "\n";
        else out << "members (" << members.size() << "):\n";
        for (const ArchiveMember& m : members) {
            char line[64];
            std::snprintf(line, sizeof line, "  %10u %10u %-7s %08x  ", m.size, m.compressedSize,
                          m.method == 8 ? "deflate" : m.method == 0 ? "stored" : "other", m.crc);
            out << line << escapeControls(gbkToUtf8(m.name)) << "\n";
        }
    }
    std::cout << out.str();
    return 0;
}

}  // namespace gbsetup::packer
