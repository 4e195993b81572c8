// The lead bytes the installer takes for a code page, against the system's own table.
#include "package/lead_bytes_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace gbsetup {
namespace {

// The native tests split paths by LeadBytes::ofCodePage; Windows splits them by its own tables.
TEST(LeadBytesWin32, TheTablesAreTheSystemsForEveryAnsiCodePageTested) {
    for (const UINT codePage : {932u, 936u, 949u, 950u, 1250u, 1252u, 1256u, 65001u}) {
        EXPECT_TRUE(leadBytesOfCodePage(codePage) == LeadBytes::ofCodePage(codePage)) << codePage;
    }
    // The test prefix runs on code page 936: what the installer learns at start.
    EXPECT_EQ(GetACP(), 936u);
    EXPECT_TRUE(leadBytesOfCodePage(CP_ACP) == LeadBytes::ofCodePage(936));
}

}  // namespace
}  // namespace gbsetup
