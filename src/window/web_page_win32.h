// Opens a web address in the user's browser, with the user's rights where the installer can
// (install/user_start.h); unsafe or empty addresses open nothing.
#pragma once

#include "install/user_start.h"
#include "package/text.h"

namespace gbsetup {

void openWebPage(const Text& address);
void openWebPage(const Text& address, StartRoutes& routes);

}  // namespace gbsetup
