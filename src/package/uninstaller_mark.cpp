/*
 * Writes and reads the mark that names the software an uninstaller belongs to: magic, version,
 * name length, name. The reader also accepts a short run of zeros after the name, so a mark
 * followed by signature padding still reads.
 */
#include "package/uninstaller_mark.h"

#include <cstring>

#include "package/little_endian.h"

namespace gbsetup {

MarkReading readUninstallerMark(ByteView appended) {
    MarkReading reading;
    if (appended.size() < sizeof kUninstallerMarkMagic ||
        std::memcmp(appended.data(), kUninstallerMarkMagic, sizeof kUninstallerMarkMagic) != 0) {
        return reading;
    }
    // From here the magic has matched, so an early return means damage, not a missing mark.
    reading.verdict = MarkVerdict::Damaged;
    if (appended.size() < kUninstallerMarkHeaderBytes) return reading;
    const std::uint32_t version = readLe16(appended, 4);
    if (version > kUninstallerMarkVersion) {
        reading.verdict = MarkVerdict::UnknownVersion;
        return reading;
    }
    const std::uint32_t length = readLe16(appended, 6);
    const std::size_t end = kUninstallerMarkHeaderBytes + length;
    // The size is compared with end first, so the subtraction after it cannot wrap.
    if (version == 0 || length == 0 || appended.size() < end || appended.size() - end >= kSignaturePaddingLimit)
        return reading;
    for (std::size_t i = end; i < appended.size(); ++i)
        if (appended[i] != 0) return reading;
    Text name(reinterpret_cast<const char*>(appended.data()) + kUninstallerMarkHeaderBytes, length);
    // Text holds no NUL, and uninstallerMark writes no such name.
    if (name.find('\0') != Text::npos) return reading;
    reading.verdict = MarkVerdict::Accepted;
    reading.softwareName = std::move(name);
    return reading;
}

ByteBuffer uninstallerMark(const Text& softwareName) {
    // The length field has 16 bits, so 65535 bytes is the longest name; an empty buffer reports a
    // refusal.
    if (softwareName.empty() || softwareName.size() > 0xFFFF || softwareName.find('\0') != Text::npos) {
        return ByteBuffer();
    }
    ByteBuffer mark(kUninstallerMarkMagic, kUninstallerMarkMagic + sizeof kUninstallerMarkMagic);
    appendLe16(mark, kUninstallerMarkVersion);
    appendLe16(mark, static_cast<std::uint32_t>(softwareName.size()));
    mark.insert(mark.end(), softwareName.begin(), softwareName.end());
    return mark;
}

}  // namespace gbsetup
