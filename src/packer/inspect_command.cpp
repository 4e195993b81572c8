// gbsetup inspect: what an installer carries, as text or JSON.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "package/package.h"
#include "packer/commands.h"
#include "packer/files.h"
#include "packer/gbk.h"
#include "packer/installer.h"
#include "packer/zip_reader.h"

namespace gbsetup::packer {

// Goes to standard output when help is asked for, and to standard error with exit code 2 when the
// arguments are wrong.
const char* const kContentsUsage =
    "usage: gbsetup inspect SETUP.exe [--json]\n"
    "  Shows the package's fields, whether its digest matches, the installer options, the\n"
    "  signatures of the installer and of the uninstaller it writes, and the archive's members.\n"
    "  --json  the same as one JSON object\n";

namespace {

// Expects UTF-8 and copies bytes from 0x80 up as they are, so GBK text has to pass through
// gbkToUtf8 first. An escape which that function wrote, such as \x81, has its backslash doubled
// here and reads as \x81 again once the JSON is parsed.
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
                // JSON allows no raw control characters below 0x20 in a string. DEL would be
                // allowed but is escaped as well.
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

// There is no default label, so a compiler can warn when a new verdict lacks a name; the return
// after the switch covers values outside the enumeration. The names appear in the JSON and in the
// text report, so renaming one changes what scripts read.
const char* verdictName(PackageVerdict v) {
    switch (v) {
        case PackageVerdict::Accepted: return "accepted";
        case PackageVerdict::Incomplete: return "incomplete";
        case PackageVerdict::Damaged: return "damaged";
    }
    return "";
}

const char* optionsVerdictName(OptionsVerdict v) {
    switch (v) {
        case OptionsVerdict::Absent: return "absent";
        case OptionsVerdict::Accepted: return "accepted";
        case OptionsVerdict::Damaged: return "damaged";
        case OptionsVerdict::UnknownVersion: return "unknownVersion";
    }
    return "";
}

// null when the installer carries no options.
std::string optionsJson(const OptionsReading& reading, const std::string& problem) {
    // Each verdict decides which keys follow. A damaged block adds its problem and an accepted one
    // its values, while an unknown version yields just the verdict and the format version.
    if (reading.verdict == OptionsVerdict::Absent) return "null";
    std::string json = std::string("{\"verdict\":\"") + optionsVerdictName(reading.verdict) +
                       "\",\"formatVersion\":" + std::to_string(reading.formatVersion);
    if (reading.verdict == OptionsVerdict::Damaged) json += ",\"problem\":" + jsonString(problem);
    if (reading.verdict == OptionsVerdict::Accepted) {
        const InstallerOptions& o = reading.options;
        json += std::string(",\"uninstaller\":") + (o.uninstaller ? "true" : "false") +
                ",\"publisher\":" + jsonString(gbkToUtf8(o.publisher)) +
                ",\"version\":" + jsonString(gbkToUtf8(o.version)) +
                ",\"unattended\":" + (o.unattended ? "true" : "false") +
                ",\"coverLink\":" + jsonString(gbkToUtf8(o.coverLink));
    }
    return json + "}";
}

// The text counterpart of optionsJson. Values read from the installer are turned into UTF-8 first
// and then have their controls escaped. The order matters, because escapeControls would take raw
// GBK bytes for invalid UTF-8 and print most Chinese text as \xNN.
std::string optionsText(const OptionsReading& reading, const std::string& problem) {
    switch (reading.verdict) {
        case OptionsVerdict::Absent: return "options:  no installer options\n";
        case OptionsVerdict::Damaged: return "options:  damaged: " + escapeControls(problem) + "\n";
        case OptionsVerdict::UnknownVersion:
            return "options:  format version " + std::to_string(reading.formatVersion) +
                   ", newer than this gbsetup reads\n";
        case OptionsVerdict::Accepted: break;
    }
    const InstallerOptions& o = reading.options;
    return "options:  format version " + std::to_string(reading.formatVersion) + "\n" +
           "  uninstaller: " + (o.uninstaller ? "true" : "false") + "\n" +
           "  publisher: " + escapeControls(gbkToUtf8(o.publisher)) + "\n" +
           "  version: " + escapeControls(gbkToUtf8(o.version)) + "\n" +
           "  unattended: " + (o.unattended ? "true" : "false") + "\n" +
           "  coverLink: " + escapeControls(gbkToUtf8(o.coverLink)) + "\n";
}

// null when unsigned.
std::string signatureJson(const SignatureCheck& check) {
    // Also ends the recursion for a nested signature without content, which then stands as null in
    // the array.
    if (check.state == SignatureState::Unsigned) return "null";
    std::string json = std::string("{\"state\":\"") + signatureStateName(check.state) + "\"";
    // The digest and the list of nested signatures are left out when empty, so a reader of the
    // JSON must not count on those keys.
    if (!check.digest.empty()) json += ",\"digest\":" + jsonString(check.digest);
    if (check.state == SignatureState::Damaged) json += ",\"problem\":" + jsonString(check.problem);
    if (!check.nested.empty()) {
        json += ",\"nested\":[";
        // The comma goes before every element but the first, and each element is a whole object
        // built by this same function.
        for (std::size_t i = 0; i < check.nested.size(); ++i) json += (i ? "," : "") + signatureJson(check.nested[i]);
        json += "]";
    }
    return json + "}";
}

// Writes one line whatever the depth: nested signatures follow their parent, each after "; nested:
// ". An unsigned check returns at once and so shows none.
std::string signatureText(const SignatureCheck& check) {
    std::string text;
    switch (check.state) {
        case SignatureState::Unsigned: return "none";
        case SignatureState::Intact: text = check.digest + ", intact"; break;
        case SignatureState::Altered: text = check.digest + ", altered: the signed bytes changed after signing"; break;
        case SignatureState::Damaged: text = "damaged: " + escapeControls(check.problem); break;
        case SignatureState::UnknownDigest:
            text = "digest " + check.digest + ", which this gbsetup does not check";
            break;
    }
    for (const SignatureCheck& nested : check.nested) text += "; nested: " + signatureText(nested);
    return text;
}

// A text as the terminal shows it: its lines indented under the field's name.
std::string shownLines(const std::string& utf8) {
    // The text is split at its CR LF pairs before escaping, since escapeControls would turn them
    // into \x0D\x0A. "a\r\nb" gives "a", a line break, four spaces and "b". A lone CR or LF does
    // not count as a line end and shows as an escape.
    std::string shown;
    std::size_t start = 0;
    for (std::size_t end; (end = utf8.find("\r\n", start)) != std::string::npos; start = end + 2)
        shown += escapeControls(utf8.substr(start, end - start)) + "\n    ";
    // What follows the last pair, or the whole text when there is none.
    return shown + escapeControls(utf8.substr(start));
}

}  // namespace

// Returns 2 for wrong arguments, 1 when the installer cannot be opened, and 0 once a report is
// printed. A digest that does not match or an unreadable archive is part of the report and still
// gives 0, so scripts have to look at the output.
int runInspect(int argc, char** argv) {
    std::string path;
    bool json = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options and the path may come in any order. A second path or an unknown argument
        // starting with "--" is an error, while one with a single dash that is not a help option
        // is taken as the path.
        if (arg == "--json") json = true;
        else if (isHelpOption(arg)) {
            std::cout << kContentsUsage;
            return 0;
        } else if (path.empty() && arg.compare(0, 2, "--") != 0) path = arg;
        else {
            std::cerr << "gbsetup inspect: unexpected argument \"" << arg << "\"\n" << kContentsUsage;
            return 2;
        }
    }
    // Also reached when the path was given as an empty string.
    if (path.empty()) {
        std::cerr << kContentsUsage;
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
    // A failed read may leave some members behind; they are dropped so that the report shows the
    // error and not a partial list.
    if (!readArchiveMembers(view.archive(), members, archiveError)) members.clear();
    const bool digestOk = textEquals(view.computedDigest, view.storedDigest);
    std::string optionsProblem;
    const OptionsReading options = readCarriedOptions(installer.image(), optionsProblem);
    const InstallerSignatures signatures = checkSignatures(installer.image(), fieldText(view, Field::SoftwareName));

    // The report is gathered here and printed in one go at the end, so an exception on the way
    // leaves no half-written JSON on standard output.
    std::ostringstream out;
    if (json) {
        out << "{\"digestOk\":" << (digestOk ? "true" : "false")
            << ",\"computedDigest\":" << jsonString(view.computedDigest)
            << ",\"storedDigest\":" << jsonString(gbkToUtf8(view.storedDigest)) << ",\"verdict\":\""
            << verdictName(view.verdict) << "\"";
        // The index serves as the Field value and as the position in kFieldFormats and
        // view.fields, so these have to keep the same order. Text fields are given in full, the
        // others only by their size in bytes.
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const Field f = static_cast<Field>(i);
            out << ",\"" << fieldName(f) << "\":";
            if (kFieldFormats[i].kind == FieldKind::Text) out << jsonString(gbkToUtf8(fieldText(view, f)));
            else out << view.fields[i].size();
        }
        out << ",\"signature\":" << signatureJson(signatures.installer)
            << ",\"uninstallerSignature\":" << signatureJson(signatures.uninstaller);
        out << ",\"options\":" << optionsJson(options, optionsProblem);
        out << ",\"members\":[";
        for (std::size_t i = 0; i < members.size(); ++i) {
            const ArchiveMember& m = members[i];
            // Eight hex digits and the terminator. The checksum is written as a string, which
            // keeps its leading zeros.
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", m.crc);
            out << (i ? "," : "") << "{\"name\":" << jsonString(gbkToUtf8(m.name))
                << ",\"folder\":" << (m.folder ? "true" : "false") << ",\"size\":" << m.size
                << ",\"compressedSize\":" << m.compressedSize << ",\"method\":" << m.method << ",\"methodName\":\""
                << methodName(m.method) << "\",\"crc32\":\"" << crc << "\",\"modified\":" << m.modified << "}";
        }
        out << "]";
        out << ",\"solid\":" << (isSolidArchive(members) ? "true" : "false");
        // Present only after a failed read, which tells an unreadable archive from an empty one:
        // both have an empty "members" array.
        if (!archiveError.empty()) out << ",\"archiveError\":" << jsonString(archiveError);
        out << "}\n";
    } else {
        // The stored digest is shown only when it differs. It comes from the package, so it is
        // converted and escaped like other text.
        out << "package:  " << installer.package().size() << " bytes, " << verdictName(view.verdict) << "\n"
            << "digest:   " << view.computedDigest
            << (digestOk ? " (matches)" : " (stored: " + escapeControls(gbkToUtf8(view.storedDigest)) + ")") << "\n";
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const Field f = static_cast<Field>(i);
            out << fieldName(f) << ": ";
            if (kFieldFormats[i].kind == FieldKind::Text) out << shownLines(gbkToUtf8(fieldText(view, f))) << "\n";
            else out << view.fields[i].size() << " bytes\n";
        }
        out << "signature:  " << signatureText(signatures.installer) << "\n"
            << "uninstaller signature:  " << signatureText(signatures.uninstaller) << "\n";
        out << optionsText(options, optionsProblem);
        if (!archiveError.empty()) out << "archive: " << escapeControls(archiveError) << "\n";
        else if (isSolidArchive(members))
            out << "archive:  solid LZMA: gbsetup and its installers read it; other ZIP tools do not\n";
        // An empty archive still gets its heading with 0; after an error there is neither heading
        // nor list.
        if (archiveError.empty()) out << "members (" << members.size() << "):\n";
        for (const ArchiveMember& m : members) {
            // The columns take 42 characters as long as the method name fits its seven, and
            // snprintf cuts off what would exceed the buffer. The member's name has no such bound
            // and is therefore written separately.
            char line[64];
            std::snprintf(line, sizeof line, "  %10u %10u %-7s %08x  ", m.size, m.compressedSize, methodName(m.method),
                          m.crc);
            out << line << escapeControls(gbkToUtf8(m.name)) << "\n";
        }
    }
    std::cout << out.str();
    return 0;
}

}  // namespace gbsetup::packer
