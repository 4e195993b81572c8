// Starting the installed program.
#pragma once

#include "install/launch.h"
#include "install/user_start.h"

namespace gbsetup {

// Starts the planned program in its own folder with the signed-in user's rights: through
// the desktop's shell when elevated, else the command line itself, waiting at most 1000 ms
// for it to be ready for input.
StartOutcome runProgram(const LaunchPlan& launch);
StartOutcome runProgram(const LaunchPlan& launch, StartRoutes& routes);

}  // namespace gbsetup
