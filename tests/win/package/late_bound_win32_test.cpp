#include "package/late_bound_win32.h"

#include <gtest/gtest.h>

namespace gbsetup {
namespace {

// The test system is a 64-bit Windows newer than 8, which has every function of the table: a
// null pointer is a name that no module exports, whose feature would be skipped silently.
TEST(LateBound, TheTestSystemHasEveryFunction) {
    const LateBoundFunctions& functions = lateBound();
    EXPECT_NE(functions.setDefaultDllDirectories, nullptr);
    EXPECT_NE(functions.prefetchVirtualMemory, nullptr);
    EXPECT_NE(functions.wow64DisableWow64FsRedirection, nullptr);
    EXPECT_NE(functions.wow64RevertWow64FsRedirection, nullptr);
    EXPECT_NE(functions.regDisableReflectionKey, nullptr);
    EXPECT_NE(functions.regEnableReflectionKey, nullptr);
    EXPECT_NE(functions.regDeleteKeyExA, nullptr);
}

}  // namespace
}  // namespace gbsetup
