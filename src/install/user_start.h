// How the installer, which runs as administrator, starts another program (the installed
// program, a browser): through the desktop's shell, which starts it with the signed-in
// user's own rights. The installer's own start, which passes on its administrator's
// token, is kept for when that route is not there: the installer is not elevated, or no
// desktop shell runs that offers it. A start that the desktop shell tried and that failed
// (a missing file, an elevation prompt the user declined) is not made again elevated.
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

// 1 when started through the desktop's shell, 0 when it failed there; otherwise whatever
// ownStart gives (1 when started), which runs only when that route was not there.
int startWithUsersRights(const UserStart& start, StartRoutes& routes, const std::function<int()>& ownStart);

}  // namespace gbsetup
