#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "install/process_terminator.h"
#include "install/process_terminator_win32.h"
#include "support/handles_win32.h"
#include "support/programs_win32.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {

using testing::nextHandleValue;

// A copy of the sleeper helper under a chosen file name, started; ended at the latest
// when the test ends.
class Sleeper {
public:
    explicit Sleeper(const Text& path) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessA(path.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                           &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
            id_ = info.dwProcessId;
        }
    }
    ~Sleeper() {
        if (!process_) return;
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    bool started() const { return process_ != nullptr; }
    std::uint32_t id() const { return id_; }

    // True when the process ended with exit code 0 (the sleeper itself exits with 7).
    bool endedByTerminator(DWORD waitMs) const {
        DWORD code = STILL_ACTIVE;
        return WaitForSingleObject(process_, waitMs) == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &code) &&
               code == 0;
    }
    bool running() const { return WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

private:
    HANDLE process_ = nullptr;
    std::uint32_t id_ = 0;
};

// Copies of the sleeper under unique names (a, b, c), so that no other test's process
// ever matches; the Wine server is shared with other test runs.
class ProcessTerminator : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string helper = testing::helperProgram("target_sleeper.exe");
        for (const char* letter : {"a", "b", "c"}) {
            ASSERT_TRUE(CopyFileA(helper.c_str(), (folder_ + nameOf(letter)).c_str(), FALSE)) << "missing: " << helper;
        }
    }
    void TearDown() override { sleepers_.clear(); }

    Text nameOf(const char* letter) const { return "gbend" + std::to_string(GetCurrentProcessId()) + letter + ".exe"; }

    Sleeper& start(const char* letter) {
        sleepers_.push_back(std::make_unique<Sleeper>(folder_ + nameOf(letter)));
        EXPECT_TRUE(sleepers_.back()->started());
        return *sleepers_.back();
    }

    const testing::TempFolder temp_{"gbsetup-terminator"};
    const Text folder_ = temp_.text();
    std::vector<std::unique_ptr<Sleeper>> sleepers_;
};

TEST_F(ProcessTerminator, EndsEveryInstanceOfEveryListedName) {
    Sleeper& a1 = start("a");
    Sleeper& a2 = start("a");
    Sleeper& b = start("b");
    Sleeper& c = start("c");

    endListedProcesses(nameOf("a") + "," + nameOf("b"), GetCurrentProcessId());

    EXPECT_TRUE(a1.endedByTerminator(10000));
    EXPECT_TRUE(a2.endedByTerminator(10000));
    EXPECT_TRUE(b.endedByTerminator(10000));
    EXPECT_TRUE(c.running());
}

TEST_F(ProcessTerminator, OtherLetterCaseFolderOrLeadingBlankEndsNothing) {
    Sleeper& a = start("a");
    Sleeper& b = start("b");
    Sleeper& control = start("c");
    Text upperA = nameOf("a");
    CharUpperA(upperA.data());

    // The control name comes last: once it has ended, the others were tried before it.
    endListedProcesses(upperA + "," + folder_ + nameOf("b") + ", " + nameOf("a") + "," + nameOf("c"),
                       GetCurrentProcessId());

    EXPECT_TRUE(control.endedByTerminator(10000));
    Sleep(200);
    EXPECT_TRUE(a.running());
    EXPECT_TRUE(b.running());
}

TEST_F(ProcessTerminator, SkipsTheInstallersOwnProcessButEndsAnotherCopyOfItsFile) {
    Sleeper& own = start("a");
    Sleeper& copy = start("a");
    const HANDLE handleBefore = nextHandleValue();

    endListedProcesses(nameOf("a"), own.id());

    EXPECT_TRUE(copy.endedByTerminator(10000));
    Sleep(200);
    EXPECT_TRUE(own.running());
    EXPECT_EQ(nextHandleValue(), handleBefore) << "snapshot and process handles are closed";
}

// The system's processes, with the snapshot replaced by one taken "earlier".
class EarlierSnapshot : public SystemProcesses {
public:
    std::vector<ProcessEntry> listed;
    std::vector<ProcessEntry> snapshot() override { return listed; }
};

TEST_F(ProcessTerminator, AnIdentifierThatNowNamesAnotherProgramIsNotEnded) {
    Sleeper& other = start("a");
    Sleeper& listed = start("b");
    // As if b had been listed under other's identifier, then ended, and the identifier
    // given to other: the opened process's own image name tells them apart.
    EarlierSnapshot processes;
    processes.listed = {{other.id(), nameOf("b")}, {listed.id(), nameOf("b")}};

    endListedProcesses(nameOf("b"), 0, processes);

    EXPECT_TRUE(listed.endedByTerminator(10000));
    Sleep(200);
    EXPECT_TRUE(other.running());
}

}  // namespace
}  // namespace gbsetup
