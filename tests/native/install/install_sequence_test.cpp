#include "install/install_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/code_page.h"
#include "support/gbk_posix.h"
#include "support/install_steps_fake.h"

namespace gbsetup {
namespace {

using testing::RecordingSteps;
using Calls = std::vector<std::string>;

// Starts with the signature of a zip entry. The zero byte and the 0xFF after it would expose a
// copy that treats the archive as text and stops at a terminator.
const ByteBuffer kFooArchive = {'P', 'K', 3, 4, 0, 0xFF};

// Returns a fresh object on each call, so a test may change one field, such as the software name
// or the error page, without touching the others.
InstallerSettings fooSettings() {
    InstallerSettings s;
    s.archiveBytes = PackageBytes(ByteView(kFooArchive));
    s.softwareName = "Foo";
    s.processesToEnd = "foo.exe,foohelper.exe";
    s.errorWebPage = "www.example.com/help";
    return s;
}

// Thirteen calls, and their positions matter: other tests count into this list (3 ends with the
// pause, 5 with the securing, 8 with the line before extraction). A step added or moved here means
// adjusting those counts and the fixed indexes such as calls[3] and calls[8].
const Calls kSuccessfulRun = {
    "log 正在准备安装。。。",
    "end foo.exe,foohelper.exe",
    "pause 3000",
    "hold C:\\Apps\\",
    "secure C:\\Apps\\Foo",
    "write C:\\Apps\\Foo安装包文件.zip",
    "log 正在提取文件。。。",
    "log 正在解压文件。。。",
    "extract C:\\Apps\\Foo安装包文件.zip -> C:\\Apps\\",
    "log 正在解压完毕！",
    "delete C:\\Apps\\Foo安装包文件.zip",
    "close C:\\Apps\\Foo安装包文件.zip",
    "release C:\\Apps\\",
};

// The archive, then the folder, stay open until the archive was deleted through its handle.
const Calls kArchiveEnd = {"delete C:\\Apps\\Foo安装包文件.zip", "close C:\\Apps\\Foo安装包文件.zip",
                           "release C:\\Apps\\"};

// Comparing the whole list also proves that no extra step was made, which checks on single calls
// would miss.
TEST(InstallSequence, SuccessfulRunLogsFourLinesAndDeletesTheArchive) {
    RecordingSteps steps;
    InstallState state;
    const InstallerSettings settings = fooSettings();
    // The same object is passed for both step parameters, so the calls made through either one
    // land in a single list and their relative order can be checked.
    EXPECT_EQ(runInstallSequence("C:\\Apps", settings, steps, steps, state), SequenceEnd::Finished);
    EXPECT_EQ(steps.calls, kSuccessfulRun);
    EXPECT_EQ(steps.writtenBytes, kFooArchive);
    // The bytes seen at extraction must equal those written, so the archive on disk is complete
    // before it is unpacked.
    EXPECT_EQ(steps.extractedBytes, kFooArchive);
    EXPECT_EQ(state.succeeded, 1);
    EXPECT_EQ(state.targetFolder, "C:\\Apps\\");
}

// The recorded calls are converted to UTF-8 for reading, which could hide a wrong encoding; here
// the raw bytes handed to the log are compared instead.
TEST(InstallSequence, LogLinesAreGbkBytes) {
    RecordingSteps steps;
    InstallState state;
    runInstallSequence("C:\\Apps\\", fooSettings(), steps, steps, state);
    // ASSERT rather than EXPECT: with fewer than four lines the test must stop here, before
    // element 3 is read.
    ASSERT_EQ(steps.loggedBytes.size(), 4u);
    // 正在准备安装。。。 and 正在解压完毕！
    EXPECT_EQ(steps.loggedBytes[0], "\xD5\xFD\xD4\xDA\xD7\xBC\xB1\xB8\xB0\xB2\xD7\xB0\xA1\xA3\xA1\xA3\xA1\xA3");
    EXPECT_EQ(steps.loggedBytes[3], "\xD5\xFD\xD4\xDA\xBD\xE2\xD1\xB9\xCD\xEA\xB1\xCF\xA3\xA1");
}

// With a failed write there is neither a delete nor a close of the archive, yet the target folder,
// held before the write, is still released, and only after the hints and the web page.
TEST(InstallSequence, WriteFailureLogsHintsOpensErrorPageAndDeletesNothing) {
    RecordingSteps steps;
    steps.writeResult = 0;
    InstallState state;
    // Finished does not mean installed: it says that the window was still open at the end. The
    // failure shows in state.succeeded, which stays 0.
    EXPECT_EQ(runInstallSequence("C:\\Missing", fooSettings(), steps, steps, state), SequenceEnd::Finished);
    EXPECT_EQ(steps.calls, (Calls{
                               "log 正在准备安装。。。",
                               "end foo.exe,foohelper.exe",
                               "pause 3000",
                               "hold C:\\Missing\\",
                               "secure C:\\Missing\\Foo",
                               "write C:\\Missing\\Foo安装包文件.zip",
                               "log 正在提取文件失败！",
                               "log 可能没有相应系统权限！",
                               "log 请尝试 [以管理员身份运行] 安装：www.example.com/help",
                               "log 点击 [取消] 退出本次安装。",
                               "web www.example.com/help",
                               "release C:\\Missing\\",
                           }));
    EXPECT_EQ(state.succeeded, 0);
    EXPECT_EQ(state.targetFolder, "C:\\Missing\\");
}

// The parameter is the result that extraction returns.
class ExtractionFailure : public ::testing::TestWithParam<int> {};

TEST_P(ExtractionFailure, LogsCodeAndHintsOpensErrorPageAndDeletesArchive) {
    RecordingSteps steps;
    steps.extractResult = GetParam();
    InstallState state;
    EXPECT_EQ(runInstallSequence("C:\\Apps\\", fooSettings(), steps, steps, state), SequenceEnd::Finished);
    // Unlike a failed write, a failed extraction leaves an archive behind, so the three closing
    // calls follow the error page just as they follow a success.
    EXPECT_EQ(steps.calls, (Calls{
                               "log 正在准备安装。。。",
                               "end foo.exe,foohelper.exe",
                               "pause 3000",
                               "hold C:\\Apps\\",
                               "secure C:\\Apps\\Foo",
                               "write C:\\Apps\\Foo安装包文件.zip",
                               "log 正在提取文件。。。",
                               "log 正在解压文件。。。",
                               "extract C:\\Apps\\Foo安装包文件.zip -> C:\\Apps\\",
                               "log 正在解压文件失败！错误代码：" + std::to_string(GetParam()),
                               "log 可能没有相应系统权限！",
                               "log 请尝试 [以管理员身份运行] 安装：www.example.com/help",
                               "log 点击 [取消] 退出本次安装。",
                               "web www.example.com/help",
                               "delete C:\\Apps\\Foo安装包文件.zip",
                               "close C:\\Apps\\Foo安装包文件.zip",
                               "release C:\\Apps\\",
                           }));
    EXPECT_EQ(state.succeeded, 0);
}

// Only 1 counts as success. The values -1 and 2 would slip through a check for nonzero, and 0
// through a check for negative codes.
INSTANTIATE_TEST_SUITE_P(Codes, ExtractionFailure, ::testing::Values(0, -1, 2));

TEST(InstallSequence, EmptyErrorPageLeavesHintEndingWithColon) {
    RecordingSteps steps;
    steps.writeResult = 0;
    InstallerSettings settings = fooSettings();
    settings.errorWebPage.clear();
    InstallState state;
    runInstallSequence("C:\\Apps", settings, steps, steps, state);
    // The hint with the address is the ninth call: log, end, pause, hold, secure, write, then the
    // failure line, the permission line and this one at index 8.
    ASSERT_GE(steps.calls.size(), 9u);
    EXPECT_EQ(steps.calls[8], "log 请尝试 [以管理员身份运行] 安装：");
}

// The given folder, the software name and the target folder are raw bytes in the row's code page;
// only the archive path is written as UTF-8.
struct FolderCase {
    std::uint32_t codePage;  // the system's
    const char* given;
    const char* softwareName;
    const char* targetFolder;
    const char* archivePath;  // UTF-8, as the fake shows every path: read as GBK
};

class TargetFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TargetFolder, EndsWithOneBackslashAndHoldsTheArchive) {
    const FolderCase& c = GetParam();
    // A named object, so it lives until the test ends; an unnamed temporary would be destroyed
    // before the sequence runs.
    const testing::SystemCodePage codePage(c.codePage);
    RecordingSteps steps;
    InstallerSettings settings = fooSettings();
    settings.softwareName = c.softwareName;
    InstallState state;
    runInstallSequence(c.given, settings, steps, steps, state);
    EXPECT_EQ(state.targetFolder, c.targetFolder);
    // A software name of its own has its folder secured between the two.
    const std::size_t writeAt = *c.softwareName != '\0' ? 5 : 4;
    ASSERT_GT(steps.calls.size(), writeAt);
    // Index 3 comes after the log line, the ending of processes and the pause, which do not depend
    // on the folder.
    EXPECT_EQ(steps.calls[3], "hold " + testing::utf8(c.targetFolder));
    // The name is appended with no separator, relying on the backslash that the target folder must
    // end with: "C:\" and "Foo" give "C:\Foo".
    if (writeAt == 5)
        EXPECT_EQ(steps.calls[4], "secure " + testing::utf8(c.targetFolder + std::string(c.softwareName)));
    EXPECT_EQ(steps.calls[writeAt], std::string("write ") + c.archivePath);
}

// The first two rows give the same result: a missing backslash is added, an existing one is not
// doubled. A drive root stays as it is, and an empty folder becomes a lone backslash. With an
// empty software name the archive is called by the suffix alone.
INSTANTIATE_TEST_SUITE_P(
    Table, TargetFolder,
    ::testing::Values(FolderCase{936, "C:\\Apps", "Foo", "C:\\Apps\\", "C:\\Apps\\Foo安装包文件.zip"},
                      FolderCase{936, "C:\\Apps\\", "Foo", "C:\\Apps\\", "C:\\Apps\\Foo安装包文件.zip"},
                      FolderCase{936, "C:\\", "Foo", "C:\\", "C:\\Foo安装包文件.zip"},
                      FolderCase{936, "", "Foo", "\\", "\\Foo安装包文件.zip"},
                      FolderCase{936, "C:\\Apps", "", "C:\\Apps\\", "C:\\Apps\\安装包文件.zip"},
                      // 乗 is 81 5C in GBK: its second byte is no backslash, so the folder gets one
                      // and the archive lies inside it.
                      FolderCase{936, "C:\\\x81\x5C", "Foo", "C:\\\x81\x5C\\", "C:\\乗\\Foo安装包文件.zip"},
                      // Café\ on code page 1252 ends with its backslash (in GBK E9 5C would be 閈).
                      FolderCase{1252, "C:\\Jeux\\Caf\xE9\\", "Foo", "C:\\Jeux\\Caf\xE9\\",
                                 "C:\\Jeux\\Caf閈Foo安装包文件.zip"}));

struct ClosingCase {
    // Must match a recorded line exactly. Otherwise the window never closes, the run returns
    // Finished and the test fails.
    const char* closeDuring;
    std::size_t callsMade;  // leading calls of the successful run that still happen
    // True once the archive has been written, that is, from the sixth call on.
    bool deletesArchive;
};

class WindowClosedDuringInstall : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(WindowClosedDuringInstall, StopsAtNextStepAndDeletesWrittenArchive) {
    const ClosingCase& c = GetParam();
    RecordingSteps steps;
    steps.closeDuring = c.closeDuring;
    InstallState state;
    EXPECT_EQ(runInstallSequence("C:\\Apps", fooSettings(), steps, steps, state), SequenceEnd::WindowClosed);
    Calls expected(kSuccessfulRun.begin(), kSuccessfulRun.begin() + static_cast<std::ptrdiff_t>(c.callsMade));
    // When the window closes during the last log line, the prefix is already the whole run and
    // ends with the release, so the three closing calls must not be added twice.
    if (c.deletesArchive && expected.back() != kArchiveEnd.back()) {
        expected.insert(expected.end(), kArchiveEnd.begin(), kArchiveEnd.end());
    }
    EXPECT_EQ(steps.calls, expected);
}

// Example: closing at the seventh call expects those 7 and then delete, close and release, 10 in
// all, with no extraction. Closing during the pause leaves nothing to undo, because the target
// folder is not held yet. Closing during the last line changes no step, only the result.
INSTANTIATE_TEST_SUITE_P(Table, WindowClosedDuringInstall,
                         ::testing::Values(ClosingCase{"log 正在准备安装。。。", 1, false},
                                           ClosingCase{"pause 3000", 3, false},
                                           ClosingCase{"log 正在提取文件。。。", 7, true},
                                           ClosingCase{"log 正在解压文件。。。", 8, true},
                                           ClosingCase{"log 正在解压完毕！", 13, true}));

TEST(InstallSequence, WindowClosedDuringFailureHintsOpensNoPage) {
    RecordingSteps steps;
    steps.writeResult = 0;
    steps.closeDuring = "log 可能没有相应系统权限！";
    InstallState state;
    EXPECT_EQ(runInstallSequence("C:\\Apps", fooSettings(), steps, steps, state), SequenceEnd::WindowClosed);
    // The release follows directly on the hint that closed the window, so the remaining two hints
    // and the web page were skipped, but the held folder was still let go.
    EXPECT_EQ(steps.calls.back(), "release C:\\Apps\\");
    EXPECT_EQ(steps.calls[steps.calls.size() - 2], "log 可能没有相应系统权限！");
}

TEST(InstallSequence, WindowClosedDuringExtractionFailureStillDeletesArchive) {
    RecordingSteps steps;
    steps.extractResult = 0;
    steps.closeDuring = "log 正在解压文件失败！错误代码：0";
    InstallState state;
    EXPECT_EQ(runInstallSequence("C:\\Apps", fooSettings(), steps, steps, state), SequenceEnd::WindowClosed);
    Calls expected = {"log 正在解压文件失败！错误代码：0"};
    expected.insert(expected.end(), kArchiveEnd.begin(), kArchiveEnd.end());
    // The last four calls are compared as one block: the cleanup comes right after the line with
    // the code, with no hint or web page in between.
    EXPECT_EQ(Calls(steps.calls.end() - 4, steps.calls.end()), expected);
}

// A target folder that is missing, or is or lies under a link or junction, is refused as a
// failed write: nothing is written into it.
TEST(InstallSequence, FolderThatCannotBeHeldFailsLikeAWrite) {
    RecordingSteps steps;
    steps.holdResult = false;
    InstallState state;
    EXPECT_EQ(runInstallSequence("C:\\Linked", fooSettings(), steps, steps, state), SequenceEnd::Finished);
    // No release at the end, since the folder was never held, and neither a secure nor a write.
    EXPECT_EQ(steps.calls, (Calls{
                               "log 正在准备安装。。。",
                               "end foo.exe,foohelper.exe",
                               "pause 3000",
                               "hold C:\\Linked\\",
                               "log 正在提取文件失败！",
                               "log 可能没有相应系统权限！",
                               "log 请尝试 [以管理员身份运行] 安装：www.example.com/help",
                               "log 点击 [取消] 退出本次安装。",
                               "web www.example.com/help",
                           }));
    EXPECT_EQ(state.succeeded, 0);
}

// The software's folder is checked, and secured when other users could change it, after the
// target folder is held and before the archive is written; a folder that cannot be secured (a
// link, a file, an access list that cannot be read or replaced) fails like a write. Only a
// folder that only administrators could change is trusted with what it holds.
TEST(InstallSequence, SoftwareFolderIsSecuredBeforeTheArchiveIsWritten) {
    // Written and trusted are separate answers: a missing or newly secured folder allows the
    // installation but is not trusted with earlier contents.
    const struct {
        FolderTrust found;
        bool written;
        bool trusted;
    } cases[] = {
        {FolderTrust::Missing, true, false},
        {FolderTrust::Trusted, true, true},
        {FolderTrust::Secured, true, false},
        {FolderTrust::Failed, false, false},
    };
    for (const auto& c : cases) {
        RecordingSteps steps;
        steps.softwareFolder = c.found;
        InstallState state;
        state.softwareFolderTrusted = !c.trusted;  // set by the run, whatever it was
        EXPECT_EQ(runInstallSequence("C:\\Apps", fooSettings(), steps, steps, state), SequenceEnd::Finished);
        // As a number, the value can be printed in the failure message to tell which row failed.
        const int found = static_cast<int>(c.found);
        EXPECT_EQ(state.succeeded, c.written ? 1 : 0) << found;
        EXPECT_EQ(state.softwareFolderTrusted, c.trusted) << found;
        if (c.written) {
            // The steps are the same whether the folder was missing, trusted or had to be secured;
            // the difference shows only in the state.
            EXPECT_EQ(steps.calls, kSuccessfulRun) << found;
            continue;
        }
        // The target folder was already held when the securing failed, so the list ends with its
        // release, but nothing was written and nothing is deleted.
        Calls expected(kSuccessfulRun.begin(), kSuccessfulRun.begin() + 5);  // up to the securing
        expected.insert(expected.end(),
                        {"log 正在提取文件失败！", "log 可能没有相应系统权限！",
                         "log 请尝试 [以管理员身份运行] 安装：www.example.com/help", "log 点击 [取消] 退出本次安装。",
                         "web www.example.com/help", "release C:\\Apps\\"});
        EXPECT_EQ(steps.calls, expected) << found;
    }
}

// Without a folder of its own (no name, or a name that is no file name), nothing is secured
// and nothing is trusted.
TEST(InstallSequence, NameWithoutAFolderOfItsOwnSecuresNothing) {
    // Windows reserves CON as a device name and drops a trailing dot, so neither names a folder as
    // written. The installation still succeeds, because the suffix makes the archive's name an
    // ordinary one.
    for (const char* name : {"", "CON", "a."}) {
        RecordingSteps steps;
        // Set to the most favourable answer, so that an untrusted result shows the answer was
        // never used.
        steps.softwareFolder = FolderTrust::Trusted;
        InstallerSettings settings = fooSettings();
        settings.softwareName = name;
        InstallState state;
        runInstallSequence("C:\\Apps", settings, steps, steps, state);
        EXPECT_EQ(state.succeeded, 1) << name;
        EXPECT_FALSE(state.softwareFolderTrusted) << name;
        EXPECT_TRUE(std::none_of(steps.calls.begin(), steps.calls.end(), [](const std::string& call) {
            return call.rfind("secure", 0) == 0;
        })) << name;
    }
}

struct NameCase {
    const char* softwareName;
    // Concerns the archive's name only. CON is true here although it gets no folder of its own to
    // secure.
    bool keepsArchiveInTarget;
};

class SoftwareName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SoftwareName, OnlyANameThatKeepsTheArchiveInTheTargetFolderIsWritten) {
    const NameCase& c = GetParam();
    RecordingSteps steps;
    InstallerSettings settings = fooSettings();
    settings.softwareName = c.softwareName;
    InstallState state;
    runInstallSequence("C:\\Apps", settings, steps, steps, state);
    const bool wrote = std::any_of(steps.calls.begin(), steps.calls.end(),
                                   [](const std::string& call) { return call.rfind("write ", 0) == 0; });
    EXPECT_EQ(wrote, c.keepsArchiveInTarget);
    EXPECT_EQ(state.succeeded, c.keepsArchiveInTarget ? 1 : 0);
    if (!c.keepsArchiveInTarget) {
        ASSERT_GE(steps.calls.size(), 4u);
        // The failure line stands where the hold would be, at index 3: a refused name is caught
        // before the target folder is touched.
        EXPECT_EQ(steps.calls[3], "log 正在提取文件失败！");
    }
}

// The refused names contain a separator, a colon (a drive or a stream of a file), a control
// character or an incomplete GBK character. A lone lead byte would pair with the first byte of the
// suffix and change the characters that follow.
INSTANTIATE_TEST_SUITE_P(Table, SoftwareName,
                         ::testing::Values(NameCase{"", true}, NameCase{"Foo", true}, NameCase{"My App 2.0", true},
                                           NameCase{"\xC8\xED\xBC\xFE", true},  // 软件
                                           NameCase{"\x81\x5C", true},          // 乗: its 0x5C byte is no separator
                                           NameCase{"CON", true},  // CON安装包文件.zip is an ordinary name
                                           // ".." inside a name is no path segment: ..安装包文件.zip is a file name
                                           NameCase{"My..App", true}, NameCase{"Tool v2..", true}, NameCase{"..", true},
                                           NameCase{"..\\x", false}, NameCase{"../x", false},
                                           NameCase{"..\\..\\Windows\\System32\\x", false}, NameCase{"sub\\x", false},
                                           NameCase{"sub/x", false}, NameCase{"C:", false}, NameCase{"x:stream", false},
                                           NameCase{"a\x01", false}, NameCase{"\\\\server\\share\\x", false},
                                           NameCase{"\x81", false}));  // a lead byte alone: not GBK

}  // namespace
}  // namespace gbsetup
