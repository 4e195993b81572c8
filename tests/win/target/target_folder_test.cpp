/*
 * Checks which paths pathExists finds and which folder proposeTargetFolder suggests for a software
 * name. The proposal tests give each software a unique name, write an uninstall entry for it where
 * the case needs one, and compare the answer with the folder above the software's own or with the
 * default. Folders and registry entries are held by local objects, so they stay in place until the
 * proposal has been compared.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <utility>

#include "support/handles_win32.h"
#include "support/registry_win32.h"
#include "support/temp_folder.h"
#include "target/target_folder_win32.h"

namespace gbsetup {
namespace {

using testing::kReaderSeesRegistry;
using testing::nextHandleValue;
using testing::TempFolder;
using testing::TestKey;
using testing::uniqueName;

// Both program-files folders exist in a 64-bit prefix; the second one wins.
const Text kDefaultProposal = "C:\\Program Files (x86)";
const Text kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

TEST(PathExists, FindsFilesAndFoldersAndClosesTheSearch) {
    TempFolder temp("gbsetup-path-test");
    const Text folder = temp.makeFolder("Demo");
    std::ofstream(temp.text() + "file.txt") << "x";

    // The stream above is a temporary and already closed, so a change in the next handle value can
    // only come from a search handle that pathExists left open.
    const HANDLE before = nextHandleValue();
    EXPECT_TRUE(pathExists(folder));
    EXPECT_TRUE(pathExists(temp.text() + "file.txt"));
    EXPECT_TRUE(pathExists(temp.text() + "DEMO")) << "letter case follows the file system";
    // The pattern matches file.txt: the question mark stands for the l, the asterisk for txt.
    EXPECT_TRUE(pathExists(temp.text() + "fi?e.*")) << "wildcards act";
    EXPECT_FALSE(pathExists(temp.text() + "Missing"));
    EXPECT_FALSE(pathExists("\"" + folder));
    EXPECT_FALSE(pathExists(""));
    EXPECT_EQ(nextHandleValue(), before);
}

TEST(ProposeTargetFolder, WithoutUninstallEntryProposesTheSecondProgramFilesFolder) {
    EXPECT_EQ(proposeTargetFolder(uniqueName("GbsetupNeverInstalled")), kDefaultProposal);
}

// An uninstall entry in the 64-bit view whose command points into a temporary folder.
struct EntryCase {
    const char* what;
    const char* command;   // {base}: the temporary folder; {name}, {NAME}: the software name, as is and upper case
    const char* folders;   // ';'-separated folders made below the temporary folder
    const char* proposal;  // what the 32-bit installer proposes; empty for the default
};

// Replaces the keys one after the other. With base C:\T and name Ab, {base}\{name}\{NAME} becomes
// C:\T\Ab\AB.
Text expand(Text pattern, const Text& base, const Text& name) {
    Text upperName = name;
    // CharUpperA writes in place, so it gets a copy and {name} keeps its own letter case.
    CharUpperA(upperName.data());
    for (const auto& [key, value] : {std::pair<Text, Text>{"{base}", base}, {"{name}", name}, {"{NAME}", upperName}}) {
        // The search goes on behind the inserted value, so a value that contains its own key
        // cannot loop for ever.
        for (std::size_t at = pattern.find(key); at != Text::npos; at = pattern.find(key, at + value.size())) {
            pattern.replace(at, key.size(), value);
        }
    }
    return pattern;
}

class UninstallEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(UninstallEntry, ProposesTheFolderThatHoldsTheSoftware) {
    const EntryCase& c = GetParam();
    const Text name = uniqueName("GbDemo");
    TempFolder temp("gbsetup-folder-test");
    // Drops the closing backslash, because the patterns write their own after {base}.
    const Text base = leftText(temp.text(), textLength(temp.text()) - 1);
    for (const Text& folder : splitText(expand(c.folders, base, name), ";")) temp.makeFolder(folder);

    TestKey entry(HKEY_LOCAL_MACHINE, kUninstallKey + name, KEY_WOW64_64KEY);
    ASSERT_TRUE(entry.created());
    ASSERT_TRUE(entry.setText("UninstallString", expand(c.command, base, name)));

    // The default is expected when the case's proposal is empty, and for every case when the
    // reader does not see the registry.
    const Text expected = kReaderSeesRegistry && *c.proposal ? expand(c.proposal, base, name) : kDefaultProposal;
    EXPECT_EQ(proposeTargetFolder(name), expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UninstallEntry,
    ::testing::Values(
        EntryCase{"plain command", "{base}\\Tools\\{name}\\uninst.exe", "Tools\\{name}", "{base}\\Tools\\"},
        EntryCase{"folder no longer holds the software", "{base}\\Tools\\{name}\\uninst.exe", "Tools", ""},
        EntryCase{"a file named like the software counts", "{base}\\Tools\\{name}", "Tools\\{name}", "{base}\\Tools\\"},
        EntryCase{"quoted command", "\"{base}\\Tools\\{name}\\uninst.exe\" /S", "Tools\\{name}", "{base}\\Tools\\"},
        EntryCase{"other letter case", "{base}\\Tools\\{NAME}\\uninst.exe", "Tools\\{name}", ""},
        EntryCase{"no folder in the command", "MsiExec.exe /X{12345678-1234-1234-1234-123456789012}", "", ""},
        EntryCase{"name twice: the first counts", "{base}\\{name}\\{name}\\uninst.exe", "{name}\\{name}", "{base}\\"},
        EntryCase{"name as prefix of a longer folder", "{base}\\Tools\\{name}2\\{name}\\uninst.exe",
                  "Tools\\{name}2\\{name}", ""}));

TEST(ProposeTargetFolder, EntryOnlyInThe32BitViewIsNotFound) {
    const Text name = uniqueName("GbDemo32View");
    TempFolder temp("gbsetup-folder-test");
    // The folder does exist, so only the registry view can be the reason for the default.
    temp.makeFolder("Tools\\" + name);
    TestKey entry(HKEY_LOCAL_MACHINE, kUninstallKey + name, KEY_WOW64_32KEY);
    ASSERT_TRUE(entry.created());
    ASSERT_TRUE(entry.setText("UninstallString", temp.text() + "Tools\\" + name + "\\uninst.exe"));
    EXPECT_EQ(proposeTargetFolder(name), kDefaultProposal);
}

TEST(ProposeTargetFolder, EntryWithoutUninstallStringKeepsTheDefault) {
    const Text name = uniqueName("GbDemoNoCommand");
    TestKey entry(HKEY_LOCAL_MACHINE, kUninstallKey + name, KEY_WOW64_64KEY);
    ASSERT_TRUE(entry.created());
    EXPECT_EQ(proposeTargetFolder(name), kDefaultProposal);
}

}  // namespace
}  // namespace gbsetup
