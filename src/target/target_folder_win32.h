// The target folder proposal on this machine.
#pragma once

#include "target/target_folder.h"

namespace gbsetup {

// chooseTargetFolder on this machine.
Text proposeTargetFolder(const Text& softwareName);

// True when FindFirstFileA finds an entry for the unchanged path (file or folder;
// * and ? act as wildcards).
bool pathExists(const Text& path);

}  // namespace gbsetup
