// Starting a program with the signed-in user's rights, on the platform's own routes.
#pragma once

#include "install/user_start.h"

namespace gbsetup {

// The routes of the running installer: its token's elevation, and the ShellExecute of the
// shell that shows the desktop. COM must be initialised on the calling thread.
class DesktopShellRoutes : public StartRoutes {
public:
    bool isElevated() override;
    ShellStart startThroughDesktopShell(const UserStart& start) override;
};

}  // namespace gbsetup
