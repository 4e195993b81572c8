// How the installer, which runs as administrator, starts another program (the installed
// program, a browser): through the desktop's shell, which starts it with the signed-in
// user's own rights. The installer's own start is taken only when it is not elevated, so
// that it already has the user's rights. Elevated with no desktop shell that offers the
// route (no desktop shell at all, or another one), nothing is started: the administrator's
// token is never passed on. A start that the desktop shell tried and that failed (a missing
// file, an elevation prompt the user declined) is not made again.
#pragma once

#include <functional>

#include "package/text.h"

namespace gbsetup {

struct UserStart {
    Text file;            // a program's full path, or a web address
    Text arguments;       // may be empty
    Text folder;          // the started program's current folder; empty for the shell's choice
    int showCommand = 1;  // SW_SHOWNORMAL
};

enum class ShellStart {
    NoRoute,  // no desktop shell that offers the route
    Started,
    Failed,
};

class StartRoutes {
public:
    virtual ~StartRoutes() = default;
    virtual bool isElevated() = 0;
    virtual ShellStart startThroughDesktopShell(const UserStart& start) = 0;
};

enum class StartOutcome {
    Started,
    Failed,
    NoUserRoute,  // elevated, and no desktop shell offered the user's rights: not started
};

// ownStart (true when started) runs only when the installer is not elevated.
StartOutcome startWithUsersRights(const UserStart& start, StartRoutes& routes, const std::function<bool()>& ownStart);

}  // namespace gbsetup
