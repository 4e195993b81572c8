/*
 * Gives the fixed rules of four double-byte code pages and checks whole texts against a rule set.
 * It also keeps the one rule set the process shares for system paths. Learning overwrites that set
 * in place, so references already taken from systemLeadBytes() see the new rules.
 */
#include "package/lead_bytes.h"

namespace gbsetup {
namespace {

// Set once at start, before the installer looks at any path; read-only afterwards.
LeadBytes learnedSystemLeadBytes = kGbkLeadBytes;

}  // namespace

LeadBytes LeadBytes::ofCodePage(std::uint32_t codePage) {
    switch (codePage) {
        case 932: return LeadBytes().withLeads(0x81, 0x9F).withLeads(0xE0, 0xFC);  // Shift JIS
        case 936:                                                                  // GBK
        case 949:                                                                  // Unified Hangul
        case 950: return LeadBytes().withLeads(0x81, 0xFE);                        // Big5
        default: return LeadBytes();
    }
}

bool LeadBytes::isWellFormed(const Text& text) const {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (isLead(byte)) {
            // A lead byte at the very end fails, and so does 0x81 0x20, whose second byte is below
            // 0x40.
            if (i + 1 >= text.size() || !isTrail(static_cast<unsigned char>(text[i + 1]))) return false;
            i += 2;
        } else {
            if (!isCharacterAlone(byte)) return false;
            i += 1;
        }
    }
    return true;
}

// ofCodePage(936) and kGbkLeadBytes are unequal: only the second bars 0xFF.
bool LeadBytes::operator==(const LeadBytes& other) const {
    for (int i = 0; i < 4; ++i) {
        if (leads_[i] != other.leads_[i]) return false;
    }
    return noCharacter_ == other.noCharacter_;
}

const LeadBytes& systemLeadBytes() { return learnedSystemLeadBytes; }

void learnSystemLeadBytes(const LeadBytes& rules) { learnedSystemLeadBytes = rules; }

}  // namespace gbsetup
