// The installer's own package: read from its executable file, checked and turned into
// the settings, or refused with a message box.
#pragma once

#include "package/package.h"

namespace gbsetup {

// The running program's file name, without its folder. Read once at start-up.
Text executableFileName();

// Maps the executable read-only and returns the package appended to it (empty if none).
// The mapping stays for the whole run.
ByteView ownPackage();

// Fills programState().settings, or shows message A or B and ends the program with 0.
void loadPackage();

// The texts of the two refusal messages.
Text incompleteMessage(const Text& fileName, const Text& computedDigest);
Text damagedMessage(const Text& fileName);
extern const char* const kRefusalTitle;

}  // namespace gbsetup
