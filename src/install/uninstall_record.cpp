/*
 * Converts an uninstall record to bytes and back. The bytes are a header with magic, version, body
 * length and MD5 digest, then a body of five texts and two path lists. Reading checks the header
 * first, then the digest, then parses the body with Cursor, and finally applies problemOf to the
 * values. Writing applies the same problemOf before anything is encoded, so both directions share
 * one set of rules. A change to the order of fields must be made in the reader and the writer
 * together.
 */
#include "install/uninstall_record.h"

#include <cstring>

#include "archive/zip_names.h"
#include "package/little_endian.h"
#include "package/md5.h"

namespace gbsetup {
namespace {

// The digest follows 4 bytes of magic, 2 of version and 4 of body length.
constexpr std::size_t kDigestAt = 10;

// "X:\" and then safe components, each followed by a backslash.
bool isInstallFolder(const Text& folder) {
    // The size is tested first, as the indexing after it needs three characters.
    if (folder.size() < 3 || folder.size() > kMaxPathBytes || folder[1] != ':' || folder[2] != '\\') return false;
    // Clearing this bit turns a lower-case letter into its capital: c (0x63) becomes C (0x43).
    const char drive = static_cast<char>(folder[0] & ~0x20);
    if (drive < 'A' || drive > 'Z' || !endsWithBackslash(folder)) return false;
    const Text inner = folder.substr(3, folder.size() - 4);
    return inner.empty() || checkRelativePath(inner, systemLeadBytes()).problem == NameProblem::None;
}

bool isInsidePath(const Text& installFolder, const Text& relative) {
    // Forward slashes are refused, so a recorded path has backslashes as its separators. The
    // length limit applies to the joined path, not to the relative part alone.
    return checkRelativePath(relative).problem == NameProblem::None && findText(relative, "/", 1) == -1 &&
           memberDestinationPath(installFolder, relative).size() <= kMaxPathBytes;
}

bool isShortcutPath(const Text& path) {
    const Text folder = parentFolder(path);
    // More than 4 bytes means that something must stand before the extension; .lnk alone is
    // refused.
    const Text name = fileNamePart(path);
    return path.size() <= kMaxPathBytes && isInstallFolder(concatText({folder, "\\"})) &&
           checkComponent(name).problem == NameProblem::None && name.size() > 4 &&
           textEquals(rightText(name, 4), ".lnk");
}

// The first rule the record breaks, or null.
const char* problemOf(const UninstallRecord& r) {
    if (r.softwareName.empty() || checkComponent(r.softwareName).problem != NameProblem::None)
        return "the software name is not one safe file name";
    if (!isInstallFolder(r.installFolder)) return "the installation folder is not a full folder path";
    if (r.processesToEnd.find('\0') != Text::npos) return "the process list holds a NUL byte";
    // Path and target are either both set or both empty; the two checks that follow can then each
    // skip an empty text.
    if (r.shortcutPath.empty() != r.shortcutTarget.empty()) return "a shortcut without its target, or the reverse";
    if (!r.shortcutPath.empty() && !isShortcutPath(r.shortcutPath))
        return "the shortcut is not a .lnk file in a folder";
    if (!r.shortcutTarget.empty() && !isInsidePath(r.installFolder, r.shortcutTarget))
        return "the shortcut's target leaves the installation folder";
    for (const auto* list : {&r.files, &r.folders}) {
        for (const Text& path : *list) {
            if (!isInsidePath(r.installFolder, path)) return "a recorded path leaves the installation folder";
        }
    }
    return nullptr;
}

// Reads the body from front to back. at_ never passes the end, and a read that fails ends the
// parsing, so what was filled in by then must not be used.
class Cursor {
public:
    explicit Cursor(ByteView bytes) : bytes_(bytes) {}
    // take has already moved at_ past the number, so its bytes begin 2 before it; u32 steps back 4
    // likewise.
    bool u16(std::uint32_t& v) { return take(2) && (v = readLe16(bytes_, at_ - 2), true); }
    bool u32(std::uint32_t& v) { return take(4) && (v = readLe32(bytes_, at_ - 4), true); }
    bool text(Text& t) {
        std::uint32_t length;
        if (!u16(length) || !take(length)) return false;
        // A text is its 16-bit length and then its bytes: 02 00 41 42 is AB, with at_ going from 0
        // to 2 to 4 and the text starting at 4 - 2.
        t.assign(reinterpret_cast<const char*>(bytes_.data() + at_ - length), length);
        return t.find('\0') == Text::npos;
    }
    // Grows with what is really there: a count alone never asks for memory.
    bool list(std::vector<Text>& texts) {
        std::uint32_t count;
        // The limit is checked before the loop, and an empty path in the list makes the whole
        // record fail.
        if (!u32(count) || count > kMaxRecordedPaths) return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            Text t;
            if (!text(t) || t.empty()) return false;
            texts.push_back(std::move(t));
        }
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    bool take(std::size_t n) {
        // Compared as a remainder: at_ + n could wrap for a large n, while the subtraction cannot,
        // since at_ is at most the size.
        if (bytes_.size() - at_ < n) return false;
        at_ += n;
        return true;
    }
    ByteView bytes_;
    std::size_t at_ = 0;
};

RecordReading damaged(const char* problem) {
    RecordReading reading;
    reading.verdict = RecordVerdict::Damaged;
    reading.problem = problem;
    return reading;
}

void appendText(ByteBuffer& out, const Text& text) {
    // The length field has 16 bits, so callers must make sure that the text is at most 65535 bytes
    // long.
    appendLe16(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

bool operator==(const UninstallRecord& a, const UninstallRecord& b) {
    return a.softwareName == b.softwareName && a.installFolder == b.installFolder &&
           a.processesToEnd == b.processesToEnd && a.shortcutPath == b.shortcutPath &&
           a.shortcutTarget == b.shortcutTarget && a.files == b.files && a.folders == b.folders;
}

RecordReading readUninstallRecord(ByteView bytes) {
    if (bytes.size() < sizeof kUninstallRecordMagic ||
        std::memcmp(bytes.data(), kUninstallRecordMagic, sizeof kUninstallRecordMagic) != 0)
        return RecordReading();
    if (bytes.size() < kUninstallRecordHeaderBytes) return damaged("the header is cut short");
    const std::uint32_t version = readLe16(bytes, 4);
    // Decided before length and digest are looked at, so a record in a newer format is reported as
    // unknown and not as damaged.
    if (version > kUninstallRecordVersion) {
        RecordReading reading;
        reading.verdict = RecordVerdict::UnknownVersion;
        return reading;
    }
    if (version == 0) return damaged("the format version is 0");
    const std::uint32_t bodyLength = readLe32(bytes, 6);
    if (bodyLength > kMaxUninstallRecordBytes) return damaged("the record is larger than 16 MiB");
    // The header's size was checked above, so this cannot go below zero. Extra bytes after the
    // body are refused as well as missing ones.
    if (bytes.size() - kUninstallRecordHeaderBytes != bodyLength) return damaged("the body's length does not match");
    const ByteView body(bytes.data() + kUninstallRecordHeaderBytes, bodyLength);
    Md5 md5;
    md5.update(body.data(), body.size());
    if (std::memcmp(md5.finish().data(), bytes.data() + kDigestAt, 16) != 0)
        return damaged("the digest does not match");

    UninstallRecord record;
    Cursor c(body);
    // The order must match the one in writeUninstallRecord, as the body carries no field names.
    if (!c.text(record.softwareName) || !c.text(record.installFolder) || !c.text(record.processesToEnd) ||
        !c.text(record.shortcutPath) || !c.text(record.shortcutTarget) || !c.list(record.files) ||
        !c.list(record.folders))
        return damaged("a value runs past the body or holds a NUL byte");
    if (c.left() != 0) return damaged("bytes follow the last value");
    // A matching digest tells only that the body is unchanged since it was computed, so the values
    // still have to pass the rules.
    if (const char* problem = problemOf(record)) return damaged(problem);
    RecordReading reading;
    reading.verdict = RecordVerdict::Accepted;
    reading.record = std::move(record);
    return reading;
}

bool writeUninstallRecord(const UninstallRecord& record, ByteBuffer& out, std::string& error) {
    // On failure error holds the reason and out keeps its former content, because the result is
    // assigned at the very end.
    if (const char* problem = problemOf(record)) {
        error = problem;
        return false;
    }
    ByteBuffer body;
    for (const Text* text : {&record.softwareName, &record.installFolder, &record.processesToEnd, &record.shortcutPath,
                             &record.shortcutTarget}) {
        // The length is checked before appendText would cut it to 16 bits. The paths below need no
        // such test here, as problemOf bounds the length of their joined form.
        if (text->size() > 0xFFFF) {
            error = "a text is longer than 65535 bytes";
            return false;
        }
        appendText(body, *text);
    }
    for (const auto* list : {&record.files, &record.folders}) {
        if (list->size() > kMaxRecordedPaths) {
            error = "more paths than a record holds";
            return false;
        }
        appendLe32(body, static_cast<std::uint32_t>(list->size()));
        for (const Text& path : *list) appendText(body, path);
    }
    // The same limit as in the reader, so that no record is written that could not be read back.
    if (body.size() > kMaxUninstallRecordBytes) {
        error = "the record is larger than 16 MiB";
        return false;
    }
    Md5 md5;
    md5.update(body.data(), body.size());
    const auto digest = md5.finish();
    // The header can be put together only now, since it carries the length and the digest of the
    // finished body.
    ByteBuffer bytes(kUninstallRecordMagic, kUninstallRecordMagic + sizeof kUninstallRecordMagic);
    appendLe16(bytes, kUninstallRecordVersion);
    appendLe32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    out = std::move(bytes);
    return true;
}

}  // namespace gbsetup
