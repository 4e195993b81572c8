/*
 * Picks the way a program is started by whether this process is elevated; when it is, ownStart is
 * not called, even if the shell's start fails.
 */
#include "install/user_start.h"

namespace gbsetup {

StartOutcome startWithUsersRights(const UserStart& start, StartRoutes& routes, const std::function<bool()>& ownStart) {
    if (!routes.isElevated()) return ownStart() ? StartOutcome::Started : StartOutcome::Failed;
    switch (routes.startThroughDesktopShell(start)) {
        case ShellStart::Started: return StartOutcome::Started;
        case ShellStart::Failed: return StartOutcome::Failed;
        case ShellStart::NoRoute: break;
    }
    return StartOutcome::NoUserRoute;
}

}  // namespace gbsetup
