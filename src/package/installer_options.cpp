/*
 * Turns installer options into their stored bytes and back. Reading goes through a bounds-checked
 * cursor in two stages: the header is verified against the size of the resource, then a second
 * cursor confined to the values reads the flags and texts. Any failure returns a reading that
 * still carries default options, so a partly read record never reaches the caller. Writing applies
 * the same text limits and must keep the same field order as reading.
 */
#include "package/installer_options.h"

#include <cstring>

#include "package/little_endian.h"

namespace gbsetup {
namespace {

// Reads little-endian values from a view; once a read would pass its end, every later read
// fails too.
class Cursor {
public:
    explicit Cursor(ByteView bytes) : bytes_(bytes) {}

    bool take(std::size_t n, ByteView& out) {
        // Compares with what is left instead of adding n to at_, so a huge n cannot wrap around.
        // The failure sticks: a shorter read that would still fit fails afterwards too.
        if (!ok_ || bytes_.size() - at_ < n) return ok_ = false;
        out = ByteView(bytes_.data() + at_, n);
        at_ += n;
        return true;
    }
    bool u8(std::uint32_t& v) {
        ByteView b;
        if (!take(1, b)) return false;
        v = b[0];
        return true;
    }
    bool u16(std::uint32_t& v) {
        ByteView b;
        if (!take(2, b)) return false;
        v = readLe16(b, 0);
        return true;
    }
    bool u32(std::uint32_t& v) {
        ByteView b;
        if (!take(4, b)) return false;
        v = readLe32(b, 0);
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }

private:
    ByteView bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

OptionsReading damaged(std::uint16_t formatVersion, const char* problem) {
    OptionsReading reading;
    reading.verdict = OptionsVerdict::Damaged;
    reading.formatVersion = formatVersion;
    reading.problem = problem;
    return reading;
}

enum class TextRead { Ok, Short, TooLong, HoldsNul };

TextRead readText(Cursor& c, Text& text) {
    std::uint32_t length;
    ByteView bytes;
    if (!c.u16(length)) return TextRead::Short;
    // Tested before the bytes are taken, so an excessive length is reported as such even when the
    // data ends early.
    if (length > kMaxOptionsTextBytes) return TextRead::TooLong;
    if (!c.take(length, bytes)) return TextRead::Short;
    // An empty text skips memchr, whose pointer must be valid even for a length of 0.
    if (length != 0 && std::memchr(bytes.data(), 0, length)) return TextRead::HoldsNul;
    text.assign(reinterpret_cast<const char*>(bytes.data()), length);
    return TextRead::Ok;
}

}  // namespace

bool operator==(const InstallerOptions& a, const InstallerOptions& b) {
    return a.uninstaller == b.uninstaller && a.publisher == b.publisher && a.version == b.version &&
           a.unattended == b.unattended && a.coverLink == b.coverLink;
}

OptionsReading readInstallerOptions(ByteView resource) {
    Cursor header(resource);
    ByteView magic;
    std::uint32_t version = 0, valuesLength = 0;
    // The version has not been read at this point, so damage found here is reported with version
    // 0.
    if (!header.take(sizeof kOptionsMagic, magic) ||
        std::memcmp(magic.data(), kOptionsMagic, sizeof kOptionsMagic) != 0)
        return damaged(0, "the options magic is missing");
    if (!header.u16(version)) return damaged(0, "the header is cut short");
    const auto formatVersion = static_cast<std::uint16_t>(version);
    // Decided before the size and length checks, which belong to the known format: a later record
    // of 100 KiB is an unknown version, not damage.
    if (version > kOptionsFormatVersion) {
        OptionsReading reading;
        reading.verdict = OptionsVerdict::UnknownVersion;
        reading.formatVersion = formatVersion;
        return reading;
    }
    if (version == 0) return damaged(formatVersion, "the format version is 0");
    if (resource.size() > kMaxInstallerOptionsBytes)
        return damaged(formatVersion, "the options are larger than 64 KiB");
    if (!header.u32(valuesLength)) return damaged(formatVersion, "the header is cut short");
    // The length must match the rest of the resource exactly. Two flags and three empty texts take
    // 2 + 3 * 2 = 8 bytes, so the smallest accepted resource is 18 bytes with its header.
    if (valuesLength > header.left()) return damaged(formatVersion, "the values are cut short");
    if (valuesLength < header.left()) return damaged(formatVersion, "bytes follow the values");

    ByteView values;
    // Cannot fail, as the two checks above leave valuesLength equal to the bytes left.
    header.take(valuesLength, values);
    Cursor c(values);
    InstallerOptions options;
    std::uint32_t uninstaller, unattended;
    if (!c.u8(uninstaller) || !c.u8(unattended)) return damaged(formatVersion, "a value runs past the values' length");
    // Anything but 0 and 1 is damage, not "true".
    if (uninstaller > 1 || unattended > 1) return damaged(formatVersion, "a flag is neither 0 nor 1");
    options.uninstaller = uninstaller == 1;
    options.unattended = unattended == 1;
    // The order of these pointers is the stored order; changing it would swap texts without any
    // error being noticed.
    for (Text* text : {&options.publisher, &options.version, &options.coverLink}) {
        switch (readText(c, *text)) {
            case TextRead::Ok: break;
            case TextRead::Short: return damaged(formatVersion, "a value runs past the values' length");
            case TextRead::TooLong: return damaged(formatVersion, "a text is longer than 2048 bytes");
            case TextRead::HoldsNul: return damaged(formatVersion, "a text holds a NUL byte");
        }
    }
    // The header's length can agree with the resource and still exceed what the fields use: with
    // three empty texts, a valuesLength of 9 leaves one byte over.
    if (c.left() != 0) return damaged(formatVersion, "the values' length leaves bytes after the last value");

    OptionsReading reading;
    reading.verdict = OptionsVerdict::Accepted;
    reading.formatVersion = formatVersion;
    reading.options = options;
    return reading;
}

bool writeInstallerOptions(const InstallerOptions& options, ByteBuffer& out, std::string& error) {
    ByteBuffer values;
    values.push_back(options.uninstaller ? 1 : 0);
    values.push_back(options.unattended ? 1 : 0);
    // Stored in this order, which readInstallerOptions repeats; the names serve only the error
    // messages.
    const struct {
        const char* name;
        const Text& text;
    } texts[] = {{"publisher", options.publisher}, {"version", options.version}, {"coverLink", options.coverLink}};
    for (const auto& t : texts) {
        if (t.text.size() > kMaxOptionsTextBytes) {
            error = std::string(t.name) + ": " + std::to_string(t.text.size()) +
                    " bytes; an option's text may hold at most " + std::to_string(kMaxOptionsTextBytes);
            return false;
        }
        if (t.text.find('\0') != Text::npos) {
            error = std::string(t.name) + ": a text must not hold a NUL byte";
            return false;
        }
        // The limit checked above keeps the size within 16 bits.
        appendLe16(values, static_cast<std::uint32_t>(t.text.size()));
        values.insert(values.end(), t.text.begin(), t.text.end());
    }
    ByteBuffer bytes(kOptionsMagic, kOptionsMagic + sizeof kOptionsMagic);
    appendLe16(bytes, kOptionsFormatVersion);
    // At most 2 + 3 * (2 + 2048) = 6152 bytes of values, 6162 with the header, so the reader's 64
    // KiB limit is never reached.
    appendLe32(bytes, static_cast<std::uint32_t>(values.size()));
    bytes.insert(bytes.end(), values.begin(), values.end());
    // Assigned last, so out keeps its earlier contents when a text is refused.
    out = std::move(bytes);
    return true;
}

}  // namespace gbsetup
