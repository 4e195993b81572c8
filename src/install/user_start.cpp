#include "install/user_start.h"

namespace gbsetup {

int startWithUsersRights(const UserStart& start, StartRoutes& routes, const std::function<int()>& ownStart) {
    // Not elevated, the installer's own start already has the user's rights.
    if (!routes.isElevated()) return ownStart();
    switch (routes.startThroughDesktopShell(start)) {
        case ShellStart::Started: return 1;
        case ShellStart::Failed: return 0;
        case ShellStart::NoRoute: break;
    }
    return ownStart();
}

}  // namespace gbsetup
