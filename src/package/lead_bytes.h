// Which bytes start a two-byte character: the one home of the lead-byte rules. Texts from the
// package are GBK; paths that Windows' ANSI functions take and give are in the system's ANSI
// code page, whose rules the platform layer learns once at start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/text.h"

namespace gbsetup {

class LeadBytes {
public:
    // No lead bytes: a single-byte code page. The bytes that may end a two-byte character are the
    // same in every double-byte ANSI code page (932, 936, 949, 950): 0x40..0xFE but 0x7F, so a
    // trail byte is never "." or " " or ":", though it may be "\" or "|".
    constexpr LeadBytes() = default;
    constexpr LeadBytes withLeads(unsigned first, unsigned last) const {
        LeadBytes rules = *this;
        for (unsigned b = first; b <= last; ++b) rules.leads_[b >> 6] |= std::uint64_t{1} << (b & 63);
        return rules;
    }
    // A byte that is no character on its own either.
    constexpr LeadBytes withNoCharacter(unsigned byte) const {
        LeadBytes rules = *this;
        rules.noCharacter_ = static_cast<int>(byte);
        return rules;
    }

    // The lead bytes Windows reports for an ANSI code page (932, 936, 949, 950); every other
    // code page, single-byte or UTF-8, has none.
    static LeadBytes ofCodePage(std::uint32_t codePage);
    // The system's own table, byte by byte (isLead(b) for b = 0..255).
    template <typename IsLead>
    static LeadBytes where(IsLead isLead) {
        LeadBytes rules;
        for (unsigned b = 0; b < 256; ++b) {
            if (isLead(static_cast<unsigned char>(b))) rules = rules.withLeads(b, b);
        }
        return rules;
    }

    constexpr bool isLead(unsigned char byte) const { return (leads_[byte >> 6] >> (byte & 63)) & 1; }
    static constexpr bool isTrail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }
    constexpr bool isCharacterAlone(unsigned char byte) const {
        return !isLead(byte) && static_cast<int>(byte) != noCharacter_;
    }
    // The bytes of the character that starts at `at`: 2 for a lead byte with a byte after it.
    std::size_t characterLength(const Text& text, std::size_t at) const {
        return isLead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
    }
    // True when every lead byte has a trail byte after it and every other byte is a character.
    bool isWellFormed(const Text& text) const;

    bool operator==(const LeadBytes& other) const;
    bool operator!=(const LeadBytes& other) const { return !(*this == other); }

private:
    std::uint64_t leads_[4] = {};
    int noCharacter_ = -1;
};

// GBK as the package's names must be: leads 0x81..0xFE, and 0xFF no character.
inline constexpr LeadBytes kGbkLeadBytes = LeadBytes().withLeads(0x81, 0xFE).withNoCharacter(0xFF);

// How the text operations (findText, findTextLast, splitText) step: every byte 0x80..0xFF
// takes the byte after it.
inline constexpr LeadBytes kTextLeadBytes = LeadBytes().withLeads(0x80, 0xFF);

// The rules of the system's ANSI code page, for every path Windows' ANSI functions take or give.
// GBK until learnSystemLeadBytes: the code page of the systems this installer serves, and the
// encoding of the paths the packer hands to the extraction.
const LeadBytes& systemLeadBytes();
// Called once at start by the platform layer, before any path is looked at.
void learnSystemLeadBytes(const LeadBytes& rules);

}  // namespace gbsetup
