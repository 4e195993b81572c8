// Which start the installer takes for a program or a web page: the desktop shell's, which
// gives the signed-in user's rights, or its own.
#include "install/user_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gbsetup {
namespace {

class FakeRoutes : public StartRoutes {
public:
    bool elevated = true;
    ShellStart shell = ShellStart::Started;
    std::vector<std::string> calls;
    UserStart passed;

    bool isElevated() override { return elevated; }
    ShellStart startThroughDesktopShell(const UserStart& start) override {
        calls.push_back("desktop shell");
        passed = start;
        return shell;
    }
};

struct RouteCase {
    bool elevated;
    ShellStart shell;
    bool ownStartResult;
    std::vector<std::string> calls;
    StartOutcome result;
};

class StartRoute : public testing::TestWithParam<RouteCase> {};

TEST_P(StartRoute, TheDesktopShellWhenElevatedOwnStartOtherwise) {
    const RouteCase& c = GetParam();
    FakeRoutes routes;
    routes.elevated = c.elevated;
    routes.shell = c.shell;
    const UserStart start = {"C:\\Apps\\app.exe", "/first", "C:\\Apps\\", 1};
    const StartOutcome result = startWithUsersRights(start, routes, [&routes, &c] {
        routes.calls.push_back("own start");
        return c.ownStartResult;
    });
    EXPECT_EQ(routes.calls, c.calls);
    EXPECT_EQ(result, c.result);
    if (!routes.calls.empty() && routes.calls.front() == "desktop shell") {
        EXPECT_EQ(routes.passed.file, start.file);
        EXPECT_EQ(routes.passed.arguments, start.arguments);
        EXPECT_EQ(routes.passed.folder, start.folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StartRoute,
                         testing::Values(
                             // Elevated: the shell starts it with the user's rights; the own start must not run too.
                             RouteCase{true, ShellStart::Started, true, {"desktop shell"}, StartOutcome::Started},
                             // The shell tried and failed (missing file, a declined prompt): nothing starts elevated.
                             RouteCase{true, ShellStart::Failed, true, {"desktop shell"}, StartOutcome::Failed},
                             // Elevated, and no desktop shell offers the route: nothing starts with the
                             // administrator's token.
                             RouteCase{true, ShellStart::NoRoute, true, {"desktop shell"}, StartOutcome::NoUserRoute},
                             // Not elevated: the own start already has the user's rights.
                             RouteCase{false, ShellStart::Started, true, {"own start"}, StartOutcome::Started},
                             RouteCase{false, ShellStart::NoRoute, false, {"own start"}, StartOutcome::Failed}));

}  // namespace
}  // namespace gbsetup
