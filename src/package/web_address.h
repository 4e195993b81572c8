// Which web addresses the installer opens, and the browser command it builds for them.
#pragma once

#include "package/text.h"

namespace gbsetup {

// An http:// or https:// address (any letter case) is opened as it is; an address without
// a scheme, such as www.example.com/help, is opened as http:// followed by it. Any other
// scheme, an address starting with anything but a letter or digit, and quotes, blanks or
// control characters anywhere open nothing (false).
bool webAddressToOpen(const Text& address, Text& toOpen);

// The command registered for ".htm" files, cut before its "%1" placeholder, then a blank
// and the address in quotes; the program, quoted in the command or up to its first blank,
// is given quoted. False when the command is missing, did not fit the 260-byte buffer it
// was read into, holds nothing before the placeholder or names its program by anything
// but a full path from a drive (a bare name would be looked for in the installer's own
// folder first), or when the address cannot be quoted safely.
bool browserCommandLine(const Text& registeredCommand, const Text& address, Text& commandLine);

}  // namespace gbsetup
