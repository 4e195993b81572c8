// The lead bytes of a code page as the system itself reports them.
#pragma once

#include <windows.h>

#include "package/lead_bytes.h"

namespace gbsetup {

// IsDBCSLeadByteEx for every byte; CP_ACP gives the rules of every path the ANSI functions take.
LeadBytes leadBytesOfCodePage(UINT codePage);

}  // namespace gbsetup
