// Test support: the two routes a program is started on, for tests that run each start on both.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "install/user_start_win32.h"

namespace gbsetup::testing {

// The installer's own start: the routes of the running program, but not elevated.
class OwnStartRoutes : public DesktopShellRoutes {
public:
    bool isElevated() override { return false; }
};

enum class Route { DesktopShell, OwnStart };

// Names the cases of a suite instantiated with both routes.
inline std::string routeName(const ::testing::TestParamInfo<Route>& route) {
    return route.param == Route::DesktopShell ? "DesktopShell" : "OwnStart";
}

}  // namespace gbsetup::testing
