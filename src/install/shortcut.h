// Where the desktop shortcut goes and what it points at.
#pragma once

#include "package/lead_bytes.h"
#include "package/text.h"

namespace gbsetup {

struct ShortcutPlan {
    Text linkPath;    // desktop folder, shortcut name, ".lnk"
    Text targetPath;  // target folder and the target item
    Text description;
};

// The folder with a backslash at its end. A double-byte character of the system's code page
// whose second byte is 0x5C is no backslash, so the folder then gets one.
Text withTrailingBackslash(const Text& folder, const LeadBytes& rules = systemLeadBytes());

// Fills `plan` from the "target|name|description" setting, each missing or empty item
// taking its default from softwareName. False (no shortcut) when the desktop folder is
// unknown, so that no shortcut lands in the installer's own folder instead, when the name
// and ".lnk" are not one safe file name, or when the target is not a relative path that
// stays inside the target folder.
bool planShortcut(const Text& desktopShortcut, const Text& softwareName, const Text& targetFolder,
                  const Text& desktopFolder, ShortcutPlan& plan);

}  // namespace gbsetup
