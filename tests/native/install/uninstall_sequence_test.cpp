/*
 * Runs runUninstall against a machine held in memory and checks which steps it takes, in which
 * order, and what is left. installedTool fills a FakeMachine and returns the record that matches
 * it; a test then changes one detail, runs the uninstall and compares the logged calls, the
 * remaining files and entries, and the outcome. The log shows the order and the attempts that
 * fail, the sets show the effect.
 */
#include "install/uninstall_sequence.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/gbk_posix.h"

namespace gbsetup {
namespace {

using testing::gbk;
using testing::utf8;

// A machine of files and folders (full paths) with a shortcut and an uninstall entry; every
// call is recorded as a UTF-8 line.
class FakeMachine : public UninstallSteps {
public:
    // Folders are stored without a trailing backslash, which removeEmptyFolder relies on when it
    // builds its prefix.
    std::set<Text> files, folders;
    std::map<Text, Text> shortcuts;  // link path -> the path it starts
    std::set<Text> entries;
    // Paths that removeFile refuses to remove, as if another program held them open.
    std::set<Text> lockedFiles;
    // What confirm returns; copyStarts is likewise the result of removeUninstallerAfterExit.
    bool answer = true;
    bool copyStarts = true;
    std::vector<std::string> calls;

    bool confirm(const Text& question) override {
        calls.push_back("confirm " + utf8(question));
        return answer;
    }
    void endListedProcesses(const Text& processes) override { calls.push_back("end " + processes); }
    // The call is logged before the lock is looked at, so failed attempts show too. Shortcuts are
    // removed through the same call, hence both erases; a path that does not exist counts as
    // removed.
    bool removeFile(const Text& path) override {
        calls.push_back("remove " + utf8(path));
        if (lockedFiles.count(path)) return false;
        files.erase(path);
        shortcuts.erase(path);
        return true;
    }
    FolderRemoval removeEmptyFolder(const Text& path) override {
        calls.push_back("rmdir " + utf8(path));
        // The added backslash limits the match to what lies below the folder: "D:\Games\Tool2"
        // does not make "D:\Games\Tool" count as filled, and the folder does not match itself.
        const Text prefix = path + "\\";
        for (const auto* set : {&files, &folders}) {
            for (const Text& p : *set) {
                if (p.compare(0, prefix.size(), prefix) == 0) return FolderRemoval::NotEmpty;
            }
        }
        folders.erase(path);
        return FolderRemoval::Removed;
    }
    // An empty text means that there is no such shortcut. This query is not logged, so it does not
    // appear in the expected calls.
    Text shortcutTarget(const Text& link) override {
        const auto it = shortcuts.find(link);
        return it == shortcuts.end() ? Text() : it->second;
    }
    bool removeUninstallEntry(const Text& name) override {
        calls.push_back("entry " + utf8(name));
        entries.erase(name);
        return true;
    }
    // Just logs the request. The uninstaller's own file stays in files, which is why the first
    // test still expects it there.
    bool removeUninstallerAfterExit(bool alsoItsFolder) override {
        calls.push_back(alsoItsFolder ? "copy removes uninstaller and folder" : "copy removes uninstaller");
        return copyStarts;
    }
    void showClosingBox(const Text& message) override { calls.push_back("box " + utf8(message)); }
};

const Text kLink = gbk("C:\\Users\\Public\\Desktop\\工具.lnk");

UninstallRecord installedTool(FakeMachine& m) {
    UninstallRecord r;
    r.softwareName = gbk("工具");
    r.installFolder = "D:\\Games\\";
    r.processesToEnd = "tool.exe";
    r.shortcutPath = kLink;
    r.shortcutTarget = gbk("工具\\tool.exe");
    r.files = {gbk("工具\\tool.exe"), gbk("工具\\data\\a.dat"), gbk("工具\\data\\deep\\b.dat")};
    r.folders = {gbk("工具"), gbk("工具\\data"), gbk("工具\\data\\deep")};
    // D:\Games and other.exe are on the machine but not in the record, so they must outlive the
    // uninstall.
    m.folders = {"D:\\Games", gbk("D:\\Games\\工具"), gbk("D:\\Games\\工具\\data"), gbk("D:\\Games\\工具\\data\\deep")};
    m.files = {gbk("D:\\Games\\工具\\tool.exe"), gbk("D:\\Games\\工具\\data\\a.dat"),
               gbk("D:\\Games\\工具\\data\\deep\\b.dat"), gbk("D:\\Games\\工具\\uninstall.exe"),
               "D:\\Games\\other.exe"};
    m.shortcuts[kLink] = gbk("D:\\GAMES\\工具\\tool.exe");  // the case the system happened to keep
    m.entries = {gbk("工具")};
    return r;
}

TEST(Uninstall, RemovesWhatWasRecordedInOrderAndKeepsWhatTheUserAdded) {
    FakeMachine m;
    const UninstallRecord record = installedTool(m);
    m.files.insert(gbk("D:\\Games\\工具\\data\\my notes.txt"));  // added by the user
    const UninstallOutcome outcome = runUninstall(record, false, m);

    EXPECT_TRUE(outcome.confirmed);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.exitCode, 0);
    // Files go in the reverse of the recorded order and folders deepest first, because a folder
    // can go only once it is empty. The data folder is tried but stays, and this does not make the
    // uninstall incomplete. The software's own folder has no rmdir line: the uninstaller still
    // lies in it, so the copy is asked to remove both.
    const std::vector<std::string> expected = {
        "confirm 确定要完全删除 “工具” 及其所有组件吗？",
        "end tool.exe",
        "remove D:\\Games\\工具\\data\\deep\\b.dat",
        "remove D:\\Games\\工具\\data\\a.dat",
        "remove D:\\Games\\工具\\tool.exe",
        "rmdir D:\\Games\\工具\\data\\deep",
        "rmdir D:\\Games\\工具\\data",
        "remove C:\\Users\\Public\\Desktop\\工具.lnk",
        "entry 工具",
        "copy removes uninstaller and folder",
        "box “工具” 已成功地从您的计算机中删除。",
    };
    EXPECT_EQ(m.calls, expected);
    EXPECT_EQ(m.files, (std::set<Text>{gbk("D:\\Games\\工具\\uninstall.exe"), "D:\\Games\\other.exe",
                                       gbk("D:\\Games\\工具\\data\\my notes.txt")}));
    EXPECT_EQ(m.folders.count(gbk("D:\\Games\\工具\\data")), 1u) << "a folder with the user's file stays";
    EXPECT_EQ(m.folders.count(gbk("D:\\Games\\工具\\data\\deep")), 0u);
    EXPECT_TRUE(m.entries.empty());
}

TEST(Uninstall, DecliningChangesNothing) {
    FakeMachine m;
    const UninstallRecord record = installedTool(m);
    m.answer = false;
    const UninstallOutcome outcome = runUninstall(record, false, m);
    EXPECT_FALSE(outcome.confirmed);
    EXPECT_EQ(outcome.exitCode, 0);
    // The question is the one call made, and declining is no failure, so the exit code is 0.
    ASSERT_EQ(m.calls.size(), 1u);
    // Searching from position 0 backwards can match just at the start, so 0 means that the line
    // begins with this text.
    EXPECT_EQ(m.calls[0].rfind("confirm ", 0), 0u);
}

TEST(Uninstall, AShortcutPointedElsewhereAndAFolderThatExistedBeforeStay) {
    FakeMachine m;
    UninstallRecord record = installedTool(m);
    record.folders = {gbk("工具\\data"), gbk("工具\\data\\deep")};  // 工具 was there before this installation
    m.shortcuts[kLink] = "C:\\Windows\\notepad.exe";
    const UninstallOutcome outcome = runUninstall(record, true, m);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(m.shortcuts.count(kLink), 1u);
    // No logged call may name the link, so its removal is not even tried.
    for (const std::string& call : m.calls) {
        EXPECT_EQ(call.find(".lnk"), std::string::npos) << call;
        EXPECT_NE(call.rfind("confirm", 0), 0u) << "a box in silent mode";
        EXPECT_NE(call.rfind("box", 0), 0u) << "a box in silent mode";
    }
    EXPECT_EQ(m.calls.back(), "copy removes uninstaller") << "the folder was there before";
}

TEST(Uninstall, AFileThatCannotBeRemovedMakesItIncompleteButTheRestGoes) {
    FakeMachine m;
    const UninstallRecord record = installedTool(m);
    m.lockedFiles.insert(gbk("D:\\Games\\工具\\tool.exe"));
    for (const bool silent : {true, false}) {
        // Each run works on its own copy; otherwise the second would find the files already gone.
        FakeMachine machine = m;
        const UninstallOutcome outcome = runUninstall(record, silent, machine);
        EXPECT_FALSE(outcome.complete);
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(machine.files.count(gbk("D:\\Games\\工具\\data\\a.dat")), 0u);
        // The entry goes even though a file stayed behind.
        EXPECT_TRUE(machine.entries.empty());
        if (!silent) EXPECT_EQ(machine.calls.back(), "box “工具” 已删除，但有些文件未能删除，请手动删除：D:\\Games\\");
    }

    // Here nothing is locked, so the exit code 1 comes solely from the copy that does not start.
    FakeMachine noCopy = m;
    noCopy.lockedFiles.clear();
    noCopy.copyStarts = false;
    EXPECT_EQ(runUninstall(record, true, noCopy).exitCode, 1) << "the uninstaller itself would stay";
}

}  // namespace
}  // namespace gbsetup
