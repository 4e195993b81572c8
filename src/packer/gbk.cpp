/*
 * Converts text between UTF-8 and GBK, and prepares names for display and comparison. Going to
 * GBK, the whole text is validated first, because the later steps rely on well-formed sequences,
 * and one unsuitable character refuses all of it. Coming from GBK nothing is refused: the text is
 * walked one code at a time and bytes without a character are written out as escapes. Both
 * directions get their table from the platform functions and bar private-use characters
 * themselves, so the platforms agree. No state is kept between calls.
 */
#include "packer/gbk.h"

#include <cstdint>
#include <cstdio>

namespace gbsetup::packer {
namespace {

// Judges by the lead byte alone: 0 means a continuation byte (0x80 to 0xBF) or 0xF8 and above.
// Leads such as 0xC0 still give 2, so overlong forms have to be caught after decoding.
std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The code point of the sequence at `at`, or of its first byte when the sequence is cut short.
char32_t codePointAt(const std::string& utf8, std::size_t at, std::size_t& length) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t n = utf8SequenceLength(lead);
    // The length is at least 1 even for a bad lead, so a loop that advances by it comes to an end.
    // Continuation bytes are not checked here; callers pass validated text.
    length = n && at + n <= utf8.size() ? n : 1;
    // The shift leaves the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    return code;
}

std::string describeCharacter(const std::string& utf8, std::size_t at) {
    std::size_t length = 0;
    const char32_t code = codePointAt(utf8, at, length);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    return "\"" + utf8.substr(at, length) + "\" (" + hex + ")";
}

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when it is not valid.
std::size_t validSequenceAt(const std::string& text, std::size_t at, char32_t& code) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t n = utf8SequenceLength(lead);
    // Has to come before the loop, which reads up to n - 1 bytes past the lead.
    if (n == 0 || at + n > text.size()) return 0;
    code = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80) return 0;
        code = code << 6 | (c & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. It rejects overlong forms: C0 80
    // decodes to 0, which is below 0x80. Surrogates and values above U+10FFFF are refused with
    // them.
    static const std::uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < minimum[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

bool isValidUtf8(const std::string& text) {
    char32_t code = 0;
    for (std::size_t i = 0, n = 0; i < text.size(); i += n)
        if ((n = validSequenceAt(text, i, code)) == 0) return false;
    return true;
}

void appendEscapedBytes(std::string& out, const std::string& bytes) {
    // Unsigned, since a negative char would be widened and 0xE4 printed as FFFFFFE4.
    for (unsigned char c : bytes) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
    }
}

// Does no range check of its own. U+4E2D takes the three-byte branch and becomes E4 B8 AD.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string escapeControls(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    char32_t code = 0;
    for (std::size_t at = 0, n = 0; at < utf8.size(); at += n) {
        n = validSequenceAt(utf8, at, code);
        // Decided before n is raised to 1 below, because after a failed decode `code` holds no
        // usable value. C1 controls take two bytes in UTF-8, so U+0085 comes out as \xC2\x85. Line
        // breaks and tabs are escaped too.
        const bool printable = n > 1 ? code > 0x9F : n == 1 && code >= 0x20 && code < 0x7F;
        if (n == 0) n = 1;  // a byte that is not UTF-8
        if (printable) out.append(utf8, at, n);
        else appendEscapedBytes(out, utf8.substr(at, n));
    }
    return out;
}

std::string windowsNameKey(const std::string& gbk) {
    // Lead byte, first and last trail byte of the lower-case letters, and the distance from
    // each to its upper-case letter.
    struct LowerCaseRun {
        unsigned char lead, first, last;
        int toUpper;
    };
    static const LowerCaseRun runs[] = {
        {0xA2, 0xA1, 0xAA, +0x50},  // ⅰ..ⅹ to Ⅰ..Ⅹ
        {0xA3, 0xE1, 0xFA, -0x20},  // ａ..ｚ to Ａ..Ｚ
        {0xA6, 0xC1, 0xD8, -0x20},  // α..ω to Α..Ω
        {0xA7, 0xD1, 0xF1, -0x30},  // а..я and ё to А..Я and Ё
    };
    std::string key = gbk;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        // A lead byte at the very end has no trail byte and is left unchanged.
        if (c >= 0x81 && c <= 0xFE && i + 1 < key.size()) {
            const unsigned char trail = static_cast<unsigned char>(key[++i]);
            // The lead bytes of the runs differ, so at most one run applies: A3 E1 becomes A3 C1.
            // The key keeps the length of the name.
            for (const LowerCaseRun& run : runs)
                if (c == run.lead && trail >= run.first && trail <= run.last)
                    key[i] = static_cast<char>(trail + run.toUpper);
        } else if (c >= 'a' && c <= 'z') {
            key[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return key;
}

bool isPrivateUseCharacter(char32_t character) { return character >= 0xE000 && character <= 0xF8FF; }

// `gbk` is assigned only on success and `error` only on failure.
bool utf8ToGbk(const std::string& utf8, std::string& gbk, std::string& error) {
    if (!isValidUtf8(utf8)) {
        error = "is not valid UTF-8";
        return false;
    }
    // The end of the text stands for "nothing refused".
    std::size_t refusedAt = utf8.size();
    for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
        if (isPrivateUseCharacter(codePointAt(utf8, at, length))) {
            refusedAt = at;
            break;
        }
    }
    std::string out;
    const std::size_t converted = platformUtf8ToGbk(utf8, out);
    // The earlier of the two refusals wins, so the message names the first character that stands
    // in the way.
    if (converted < refusedAt) refusedAt = converted;
    if (refusedAt != utf8.size()) {
        error = "holds the character " + describeCharacter(utf8, refusedAt) + ", which GBK cannot hold";
        return false;
    }
    gbk = std::move(out);
    return true;
}

std::string gbkToUtf8(const std::string& gbk) {
    std::string out;
    std::size_t at = 0;
    while (at < gbk.size()) {
        const unsigned char lead = static_cast<unsigned char>(gbk[at]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++at;
            continue;
        }
        // A lead byte with nothing after it, and the bytes 0x80 and 0xFF, are looked up as single
        // bytes.
        const std::size_t length = lead >= 0x81 && lead <= 0xFE && at + 1 < gbk.size() ? 2 : 1;
        char32_t character = 0;
        if (platformGbkCharacter(gbk.data() + at, length, character) && !isPrivateUseCharacter(character)) {
            appendUtf8(out, character);
            at += length;
        } else {
            // Only the first byte is given up, and the next is read afresh. With 81 0A the result
            // is \x81 followed by the line break itself.
            appendEscapedBytes(out, gbk.substr(at, 1));
            ++at;
        }
    }
    return out;
}

}  // namespace gbsetup::packer
