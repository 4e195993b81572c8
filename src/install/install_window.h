// What the installation needs of the window it runs in. The window implements it.
#pragma once

#include <cstdint>

#include "package/text.h"

namespace gbsetup {

class InstallWindow {
public:
    virtual ~InstallWindow() = default;

    // True once the window has been destroyed; nothing may touch it after that.
    virtual bool closed() = 0;
    // Appends the line and an empty line to the log, then pauses 10 ms.
    virtual void appendLogLine(const Text& line) = 0;
    // Processes window events until more than `milliseconds` have passed; busy, never sleeps.
    virtual void pauseWithEvents(std::int32_t milliseconds) = 0;
    // The extraction's percentage; values outside 0..100 show as empty or full.
    virtual void setProgress(std::int32_t percent) = 0;
    // Opens a web address in the user's browser; unsafe or empty addresses open nothing.
    virtual void openWebPage(const Text& address) = 0;
    virtual void hide() = 0;
};

}  // namespace gbsetup
