// The installer options in a loaded image's own resources (not in the file on disk).
#pragma once

#include <windows.h>

#include "package/installer_options.h"

namespace gbsetup {

// The options of the running program.
OptionsReading ownInstallerOptions();

// The options of a loaded module; Absent when it has no options resource.
OptionsReading moduleInstallerOptions(HMODULE module);

}  // namespace gbsetup
