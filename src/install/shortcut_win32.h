// The desktop folder and shell-link files, through COM and the ANSI shell functions.
#pragma once

#include "package/text.h"

namespace gbsetup {

// The current user's desktop folder with a trailing backslash; empty when unknown.
Text desktopFolder();

// Saves a shortcut at linkPath to targetPath with the description and show command
// SW_SHOW, and nothing else set. 1 when the file was saved, else 0. COM must be initialised.
int createShellLink(const Text& linkPath, const Text& targetPath, const Text& description);

// The path the shortcut at linkPath starts, as saved; empty when it cannot be read.
Text shellLinkTarget(const Text& linkPath);

}  // namespace gbsetup
