/*
 * Cuts, searches, splits and joins texts and byte buffers. Positions are byte counts from 1
 * throughout, so a result of findText can go straight into midText, and one of findBytes into
 * midBytes. The text searches share scanBoundaries, which tries a match only where a character
 * starts; findBytes tries every byte. Out-of-range arguments are settled before the unsigned
 * arithmetic, which would otherwise wrap.
 */
#include "package/text.h"

#include <algorithm>
#include <cstring>

#include "package/lead_bytes.h"

namespace gbsetup {
namespace {

// The scan shared by findText, findTextLast and splitText: calls match(p) at every
// character boundary from offset while at least n bytes remain; stops when match
// returns true. Returns the offset where it stopped, or -1.
template <typename Match>
std::int32_t scanBoundaries(const Text& t, std::size_t offset, std::size_t n, Match match,
                            const LeadBytes& rules = kTextLeadBytes) {
    // The offset must not exceed the text's size, or len - p wraps, and it must itself be a
    // character boundary, since stepping starts there.
    std::size_t p = offset;
    const std::size_t len = t.size();
    while (len - p >= n) {
        if (match(p)) return static_cast<std::int32_t>(p);
        if (rules.isLead(static_cast<unsigned char>(t[p]))) {
            // A lead byte at the very end has no second byte. Stepping two from it would put p
            // beyond len and make the unsigned len - p huge.
            if (p + 1 >= len) break;
            p += 2;
        } else {
            p += 1;
        }
    }
    return -1;
}

}  // namespace

ByteBuffer textToBytes(const Text& t) { return ByteBuffer(t.begin(), t.end()); }

Text bytesToText(ByteView b) {
    if (b.empty()) return Text();  // an empty view may have no address at all
    // Text holds no NUL, so the bytes are cut at the first one: 41 42 00 43 becomes "AB".
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(b.data(), 0, b.size()));
    const std::size_t n = nul ? static_cast<std::size_t>(nul - b.data()) : b.size();
    return Text(reinterpret_cast<const char*>(b.data()), n);
}

Text numberToText(std::int32_t n) { return std::to_string(n); }

std::wstring wideDecimal(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    // Digits are ASCII, so widening them one by one is a full conversion.
    return std::wstring(digits.begin(), digits.end());
}

std::int32_t textLength(const Text& t) { return static_cast<std::int32_t>(t.size()); }
std::int32_t bytesLength(ByteView b) { return static_cast<std::int32_t>(b.size()); }

Text leftText(const Text& t, std::int32_t n) {
    if (n <= 0) return Text();
    return t.substr(0, std::min<std::size_t>(static_cast<std::size_t>(n), t.size()));
}

Text rightText(const Text& t, std::int32_t n) {
    if (n <= 0) return Text();
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), t.size());
    return t.substr(t.size() - count);
}

Text midText(const Text& t, std::int32_t start, std::int32_t n) {
    // With start inside the text, substr cannot throw, and it shortens an n that runs past the end
    // by itself.
    if (start < 1 || start > textLength(t) || n <= 0) return Text();
    return t.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n));
}

ByteView midBytes(ByteView b, std::int32_t start, std::int32_t n) {
    const std::int64_t length = static_cast<std::int64_t>(b.size());
    // The sums are 64-bit, so neither the lowest start nor a large n overflows. For 5 bytes, start
    // 4 and n 10 give offset 3 and count 2; a start of 9 gives offset 5 and an empty view.
    const std::int64_t offset = std::clamp<std::int64_t>(static_cast<std::int64_t>(start) - 1, 0, length);
    std::int64_t count = n < 0 ? 0 : n;
    if (offset + count > length) count = length - offset;
    if (count == 0) return ByteView();
    return ByteView(b.data() + offset, static_cast<std::size_t>(count));
}

std::int32_t findBytes(ByteView haystack, ByteView needle, std::int32_t start) {
    // Start values of 0, 1 and below all mean the first byte.
    const std::size_t offset = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    if (offset >= haystack.size() || needle.empty()) return -1;
    const std::size_t n = needle.size();
    const std::size_t size = haystack.size();
    // From here at least one place fits the needle.
    if (size - offset < n) return -1;
    const std::uint8_t* const base = haystack.data();
    const std::uint8_t first = needle[0];
    const std::uint8_t last = needle[n - 1];
    auto matchesAt = [&](std::size_t p) {
        return base[p] == first && base[p + n - 1] == last && std::memcmp(base + p, needle.data(), n) == 0;
    };

    // Sixteen places at a time: only where both the first and the last byte of the needle
    // stand is the rest compared. Markers are searched across megabytes of compressed data.
    typedef std::uint8_t Lanes __attribute__((vector_size(16)));
    Lanes firsts, lasts;
    std::memset(&firsts, first, sizeof firsts);
    std::memset(&lasts, last, sizeof lasts);
    std::size_t p = offset;
    // The second load reads up to base[p + n + 14], which this bound keeps inside the data. With
    // 40 bytes and a needle of 4, blocks start at 0 and 16, and the loop after this one tries 32
    // to 36.
    for (; p + n - 1 + 16 <= size; p += 16) {
        Lanes a, b;
        // Copying with memcpy permits any alignment of base + p.
        std::memcpy(&a, base + p, 16);
        std::memcpy(&b, base + p + n - 1, 16);
        // A lane is all ones where both bytes agree and zero elsewhere, so two zero halves rule
        // out all sixteen places.
        const auto hits = (a == firsts) & (b == lasts);
        std::uint64_t halves[2];
        std::memcpy(halves, &hits, sizeof halves);
        if ((halves[0] | halves[1]) == 0) continue;
        // Going upwards returns the lowest match. If the candidates fail on their middle bytes,
        // the search goes on to the next block.
        for (std::size_t i = 0; i < 16; ++i) {
            if (matchesAt(p + i)) return static_cast<std::int32_t>(p + i) + 1;
        }
    }
    for (; p + n <= size; ++p) {
        if (matchesAt(p)) return static_cast<std::int32_t>(p) + 1;
    }
    return -1;
}

std::int32_t findText(const Text& t, const Text& needle, std::int32_t start) {
    return findText(t, needle, start, kTextLeadBytes);
}

std::int32_t findText(const Text& t, const Text& needle, std::int32_t start, const LeadBytes& rules) {
    const std::size_t offset = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    if (offset >= t.size() || needle.empty()) return -1;
    // Scanning by characters keeps a needle from matching a second byte: in 81 5C a backslash (5C)
    // is not found, because the scan steps from 0 to 2.
    const std::int32_t at = scanBoundaries(
        t, offset, needle.size(), [&](std::size_t p) { return t.compare(p, needle.size(), needle) == 0; }, rules);
    return at < 0 ? -1 : at + 1;
}

std::int32_t findTextLast(const Text& t, const Text& needle) {
    if (needle.empty()) return -1;
    std::int32_t last = -1;
    // Returning false keeps the scan going to the end, so the last match wins. Overlapping matches
    // count: "aa" in "aaa" gives 2.
    scanBoundaries(t, 0, needle.size(), [&](std::size_t p) {
        if (t.compare(p, needle.size(), needle) == 0) last = static_cast<std::int32_t>(p) + 1;
        return false;
    });
    return last;
}

TextList splitText(const Text& t, const Text& delimiter) {
    TextList items;
    if (t.empty() || delimiter.empty()) {
        if (!t.empty()) items.push_back(t);
        return items;
    }
    std::size_t itemStart = 0;
    std::size_t p = 0;
    const std::size_t len = t.size();
    const std::size_t n = delimiter.size();
    // The same stepping as scanBoundaries, except that a match jumps over the whole delimiter, so
    // matches here never overlap.
    while (len - p >= n) {
        if (t.compare(p, n, delimiter) == 0) {
            items.push_back(t.substr(itemStart, p - itemStart));
            p += n;
            itemStart = p;
            continue;
        }
        if (kTextLeadBytes.isLead(static_cast<unsigned char>(t[p]))) {
            if (p + 1 >= len) break;
            p += 2;
        } else {
            p += 1;
        }
    }
    // Empty items are kept between delimiters but not after the last one: "a||b|" split at "|"
    // gives "a", "" and "b".
    if (itemStart < len) items.push_back(t.substr(itemStart));
    return items;
}

std::int32_t itemCount(const TextList& l) { return static_cast<std::int32_t>(l.size()); }

Text concatText(std::initializer_list<Text> parts) {
    Text out;
    for (const Text& p : parts) out += p;
    return out;
}

ByteBuffer concatBytes(std::initializer_list<ByteView> parts) {
    ByteBuffer out;
    for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

bool textEquals(const Text& a, const Text& b) { return a == b; }

bool bytesEquals(ByteView a, ByteView b) {
    // Empty views may have a null address, which memcmp must not be given.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

ByteBuffer blankBytes(std::int32_t n) { return n <= 0 ? ByteBuffer() : ByteBuffer(static_cast<std::size_t>(n), 0); }

std::int32_t readInt32(ByteView b) {
    std::uint32_t v = 0;
    // Little-endian, with missing bytes taken as zero: 34 12 reads as 0x1234, and an empty view as
    // 0.
    for (std::size_t i = 0; i < 4 && i < b.size(); ++i) v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

std::int32_t bitwiseOr(std::initializer_list<std::int32_t> values) {
    std::int32_t v = 0;
    for (std::int32_t x : values) v |= x;
    return v;
}

}  // namespace gbsetup
