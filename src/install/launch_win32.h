// Starting the installed program.
#pragma once

#include "install/launch.h"

namespace gbsetup {

// Starts the planned command line in the program's own folder, waits at most 1000 ms for
// it to be ready for input and closes its handles. 1 when the process was started.
int runProgram(const LaunchPlan& launch);

}  // namespace gbsetup
