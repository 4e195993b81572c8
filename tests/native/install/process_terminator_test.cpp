#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "install/process_terminator.h"

namespace gbsetup {
namespace {

using Ids = std::vector<std::uint32_t>;

const std::vector<ProcessEntry> kSnapshot = {
    {10, "app.exe"}, {11, "helper.exe"}, {12, "app.exe"}, {13, "App.exe"}, {14, "setup.exe"}, {15, "setup.exe"},
};

struct SelectionCase {
    Text list;
    std::uint32_t ownProcessId;
    Ids chosen;
};

class ProcessesToEnd : public testing::TestWithParam<SelectionCase> {};

TEST_P(ProcessesToEnd, ChoosesExactNamesInListThenSnapshotOrder) {
    const SelectionCase& c = GetParam();
    EXPECT_EQ(processesToEndIn(kSnapshot, c.list, c.ownProcessId), c.chosen) << "list: " << c.list;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessesToEnd,
    testing::Values(SelectionCase{"app.exe", 0, {10, 12}},
                    SelectionCase{"helper.exe,app.exe", 0, {11, 10, 12}},
                    SelectionCase{"app.exe,app.exe", 0, {10, 12, 10, 12}},
                    SelectionCase{"APP.EXE", 0, {}},
                    SelectionCase{"App.exe", 0, {13}},
                    SelectionCase{"C:\\Program Files\\app.exe", 0, {}},
                    SelectionCase{"helper.exe, app.exe", 0, {11}},
                    SelectionCase{"app.exe ", 0, {}},
                    SelectionCase{"setup.exe", 14, {15}},
                    SelectionCase{"setup.exe,app.exe", 12, {14, 15, 10}},
                    SelectionCase{"", 0, {}},
                    SelectionCase{",,,", 0, {}},
                    SelectionCase{",helper.exe", 0, {11}},
                    SelectionCase{"helper.exe,", 0, {11}}));

TEST(ProcessesToEnd, EmptySnapshotChoosesNothing) {
    EXPECT_EQ(processesToEndIn({}, "app.exe", 0), Ids{});
}

}  // namespace
}  // namespace gbsetup
