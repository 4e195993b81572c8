// Which program the installer starts after a successful installation, and how.
#pragma once

#include <functional>

#include "package/text.h"

namespace gbsetup {

struct LaunchPlan {
    Text programPath;    // the target folder and the program
    Text arguments;      // what follows the program's blank, as it stands; may be empty
    Text commandLine;    // the program's full path in quotes, then its arguments
    Text programFolder;  // the started program's current folder, with a trailing backslash
};

// The program is the shortest prefix of runAfterInstall that ends at a blank or at its end
// and names an existing file under targetFolder (the whole text when none does); the rest
// after that blank are its arguments. Quoting the full path keeps the platform from trying
// shorter paths such as C:\Program.exe. False (start nothing) for an empty runAfterInstall,
// for a program that is not a relative path staying inside targetFolder, or for one that
// cannot be quoted.
bool planLaunch(const Text& targetFolder, const Text& runAfterInstall,
                const std::function<bool(const Text& path)>& isExistingFile, LaunchPlan& plan);

}  // namespace gbsetup
