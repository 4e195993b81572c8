// Starting the installed program.
#pragma once

#include "install/launch.h"
#include "install/user_start.h"

namespace gbsetup {

// Starts the planned program in its own folder with the signed-in user's rights, through
// the desktop's shell; where that route is not there, starts the command line itself and
// waits at most 1000 ms for it to be ready for input. 1 when the program was started.
int runProgram(const LaunchPlan& launch);
int runProgram(const LaunchPlan& launch, StartRoutes& routes);

}  // namespace gbsetup
