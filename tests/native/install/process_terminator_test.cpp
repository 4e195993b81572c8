/*
 * Checks how running processes are chosen by executable name and ended. processesToEndIn picks
 * entries of a snapshot by a comma-separated list, and runsExecutable compares the file name in an
 * image path with a listed name. endListedProcesses is tested over FakeProcesses, which keeps the
 * snapshot apart from what each identifier runs when it is opened, so a test can let an identifier
 * change hands in between. The fake notes snapshots, opened identifiers and terminations, and the
 * tests compare those notes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "install/process_terminator.h"

namespace gbsetup {
namespace {

using Ids = std::vector<std::uint32_t>;

// Holds two processes of the same name (10 and 12), one that differs only in case (13), and two
// setup.exe, so that the own process can be told from another one of the same name.
const std::vector<ProcessEntry> kSnapshot = {
    {10, "app.exe"}, {11, "helper.exe"}, {12, "app.exe"}, {13, "App.exe"}, {14, "setup.exe"}, {15, "setup.exe"},
};

Ids idsOf(const std::vector<ProcessEntry>& entries) {
    Ids ids;
    for (const ProcessEntry& entry : entries) ids.push_back(entry.processId);
    return ids;
}

// ownProcessId is left out of the choice even when its name is listed; 0 matches no entry of
// kSnapshot, so those rows leave nothing out.
struct SelectionCase {
    Text list;
    std::uint32_t ownProcessId;
    Ids chosen;
};

class ProcessesToEnd : public testing::TestWithParam<SelectionCase> {};

TEST_P(ProcessesToEnd, ChoosesExactNamesInListThenSnapshotOrder) {
    const SelectionCase& c = GetParam();
    EXPECT_EQ(idsOf(processesToEndIn(kSnapshot, c.list, c.ownProcessId)), c.chosen) << "list: " << c.list;
}

// The list order comes first and the snapshot order second: "helper.exe,app.exe" gives 11, then 10
// and 12. A name listed twice is chosen twice. Blanks belong to the name, so " app.exe" after a
// comma matches nothing, and empty parts between commas are skipped. With own identifier 12,
// "setup.exe,app.exe" gives 14, 15, 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessesToEnd,
    testing::Values(SelectionCase{"app.exe", 0, {10, 12}}, SelectionCase{"helper.exe,app.exe", 0, {11, 10, 12}},
                    SelectionCase{"app.exe,app.exe", 0, {10, 12, 10, 12}}, SelectionCase{"APP.EXE", 0, {}},
                    SelectionCase{"App.exe", 0, {13}}, SelectionCase{"C:\\Program Files\\app.exe", 0, {}},
                    SelectionCase{"helper.exe, app.exe", 0, {11}}, SelectionCase{"app.exe ", 0, {}},
                    SelectionCase{"setup.exe", 14, {15}}, SelectionCase{"setup.exe,app.exe", 12, {14, 15, 10}},
                    SelectionCase{"", 0, {}}, SelectionCase{",,,", 0, {}}, SelectionCase{",helper.exe", 0, {11}},
                    SelectionCase{"helper.exe,", 0, {11}}));

TEST(ProcessesToEnd, EmptySnapshotChoosesNothing) { EXPECT_EQ(idsOf(processesToEndIn({}, "app.exe", 0)), Ids{}); }

// The system as the terminator sees it: a snapshot taken earlier, and what each identifier
// names when it is opened afterwards (absent: it cannot be opened).
class FakeProcesses : public RunningProcesses {
public:
    std::vector<ProcessEntry> listed;
    std::map<std::uint32_t, Text> imagePaths;
    Ids opened;
    Ids terminated;
    int snapshots = 0;

    std::vector<ProcessEntry> snapshot() override {
        ++snapshots;
        return listed;
    }
    std::unique_ptr<OpenedProcess> open(std::uint32_t processId) override {
        // Noted before the lookup, so an attempt that fails and returns null also shows up in
        // opened.
        opened.push_back(processId);
        const auto found = imagePaths.find(processId);
        if (found == imagePaths.end()) return nullptr;
        return std::make_unique<Process>(*this, processId, found->second);
    }

private:
    // Keeps a reference to the fake, which must therefore outlive every opened process. terminate
    // only notes the identifier; neither listed nor imagePaths changes.
    class Process : public OpenedProcess {
    public:
        Process(FakeProcesses& system, std::uint32_t id, Text path)
            : system_(system), id_(id), path_(std::move(path)) {}
        Text imagePath() override { return path_; }
        void terminate() override { system_.terminated.push_back(id_); }

    private:
        FakeProcesses& system_;
        std::uint32_t id_;
        Text path_;
    };
};

struct ImageCase {
    const char* imagePath;  // what the opened process runs now; "" when it cannot be read
    bool ended;
};

class OpenedProcessCheck : public testing::TestWithParam<ImageCase> {};

// The snapshot listed app.exe as process 10; by the time it is opened, 10 runs imagePath.
TEST_P(OpenedProcessCheck, EndsOnlyAProcessThatStillRunsTheListedExecutable) {
    FakeProcesses system;
    system.listed = {{10, "app.exe"}};
    system.imagePaths[10] = GetParam().imagePath;
    endListedProcesses("app.exe", 0, system);
    // Expected in every row, since what the process runs now can be asked only after opening it.
    // The rows differ only in whether termination follows.
    EXPECT_EQ(system.opened, Ids{10});
    EXPECT_EQ(system.terminated, GetParam().ended ? Ids{10} : Ids{}) << GetParam().imagePath;
}

// Only the last part of the path counts, and it must match exactly. "C:\app.exe\other.exe" has the
// listed name as a folder and is spared, as are names that differ in case or by a trailing blank.
// An unreadable path also spares the process.
INSTANTIATE_TEST_SUITE_P(Table, OpenedProcessCheck,
                         testing::Values(ImageCase{"C:\\Program Files\\App\\app.exe", true}, ImageCase{"app.exe", true},
                                         ImageCase{"\\\\?\\C:\\App\\app.exe", true},
                                         // The identifier was given to another program.
                                         ImageCase{"C:\\Windows\\explorer.exe", false},
                                         ImageCase{"C:\\App\\APP.EXE", false}, ImageCase{"C:\\App\\myapp.exe", false},
                                         ImageCase{"C:\\app.exe\\other.exe", false},
                                         ImageCase{"C:\\App\\app.exe ", false}, ImageCase{"", false}));

TEST(OpenedProcessCheck, GbkNamesAreCutAtTheirLastRealBackslash) {
    // 乗 is 81 5C: its second byte is no separator, in the folder or in the file name.
    EXPECT_TRUE(runsExecutable("C:\\\x81\x5C\\\x81\x5C.exe", "\x81\x5C.exe"));
    // Were the 5C inside the character taken for a separator, the file name would come out as
    // ".exe" and this would match.
    EXPECT_FALSE(runsExecutable("C:\\\x81\x5C\\\x81\x5C.exe", ".exe"));
    EXPECT_TRUE(runsExecutable("C:\\\x81\x5C\\app.exe", "app.exe"));
}

TEST(OpenedProcessCheck, EachChosenEntryIsOpenedAndCheckedOnItsOwn) {
    FakeProcesses system;
    system.listed = {{10, "a.exe"}, {11, "b.exe"}, {12, "a.exe"}, {13, "a.exe"}, {14, "c.exe"}};
    // 12 now runs another program and 13 is left out, so opening it gives null. 14 can be opened
    // but is not in the list.
    system.imagePaths = {{10, "C:\\x\\a.exe"}, {11, "C:\\x\\b.exe"}, {12, "C:\\x\\reused.exe"}, {14, "C:\\x\\c.exe"}};
    endListedProcesses("a.exe,b.exe", 11, system);
    EXPECT_EQ(system.opened, (Ids{10, 12, 13})) << "the own process is never opened";
    EXPECT_EQ(system.terminated, Ids{10}) << "12 was reused, 13 could not be opened";
}

TEST(OpenedProcessCheck, AListNamingNoProcessTakesNoSnapshot) {
    // The number is both the snapshot count expected and whether process 10 ends. ",a.exe" still
    // names one program after its empty part is skipped, so it takes one snapshot.
    for (const auto& c : {std::pair{"", 0}, {",,", 0}, {",a.exe", 1}}) {
        FakeProcesses system;
        system.listed = {{10, "a.exe"}};
        system.imagePaths = {{10, "C:\\x\\a.exe"}};
        endListedProcesses(c.first, 0, system);
        EXPECT_EQ(system.snapshots, c.second) << "list: " << c.first;
        EXPECT_EQ(system.terminated, c.second ? Ids{10} : Ids{}) << "list: " << c.first;
    }
}

}  // namespace
}  // namespace gbsetup
