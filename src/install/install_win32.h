// The installation as the install button runs it.
#pragma once

#include "package/text.h"

namespace gbsetup {

// Ends the listed processes, writes and extracts the archive into targetFolder and
// records the outcome in programState().install.
void runInstallSequence(const Text& targetFolder);

// Desktop shortcut, hides the window, starts the installed program, ends the installer.
[[noreturn]] void createShortcutAndLaunch();

}  // namespace gbsetup
