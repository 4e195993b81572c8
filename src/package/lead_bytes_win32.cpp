/*
 * Turns the system's answer for each byte into LeadBytes rules, leaving noCharacter_ unset.
 */
#include "package/lead_bytes_win32.h"

#include <windows.h>

namespace gbsetup {

LeadBytes leadBytesOfCodePage(UINT codePage) {
    return LeadBytes::where([codePage](unsigned char byte) { return IsDBCSLeadByteEx(codePage, byte) != 0; });
}

}  // namespace gbsetup
