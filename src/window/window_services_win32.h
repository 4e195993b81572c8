// The main window's services to the installation, which runs inside its click handler; the
// window hands them to it as an InstallWindow (install/install_window.h).
#pragma once

#include <cstdint>

#include "install/user_start.h"
#include "package/text.h"

namespace gbsetup {

// Appends the line and an empty line to the content box, then pauses 10 ms.
void appendLogLine(const Text& line);

// Processes window events until more than `milliseconds` have passed; busy, never sleeps.
void pauseWithEvents(std::int32_t milliseconds);

// Opens a web address in the user's browser, with the user's rights where the installer
// can (install/user_start.h); unsafe or empty addresses open nothing.
void openWebPage(const Text& address);
void openWebPage(const Text& address, StartRoutes& routes);

// True once the main window has been destroyed (close box, Esc, Alt+F4).
bool mainWindowClosed();

void hideMainWindow();

// Moves 进度条1 to the extraction's percentage; values outside 0..100 show it empty or full.
void setInstallProgress(std::int32_t percent);

}  // namespace gbsetup
