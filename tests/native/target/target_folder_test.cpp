/*
 * Checks which folder is proposed for installing a piece of software, and the text cut used on
 * paths. textBetween is tested alone on pairs of markers. chooseTargetFolder is tested against
 * FakeMachine, which answers its questions about disk and registry from plain maps and records the
 * paths asked for. A test fills the machine, hands over its probes and compares the proposal. The
 * program folders give the default; an uninstall entry replaces it when the folder cut from its
 * command still exists.
 */
#include <gtest/gtest.h>

#include "support/code_page.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "target/target_folder.h"

namespace gbsetup {
namespace {

struct BetweenCase {
    Text text;
    Text start;
    Text end;
    Text between;
};

class TextBetween : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetween, CutsBetweenFirstStartAndFirstEndAfterIt) {
    const BetweenCase& c = GetParam();
    // The end marker is sought only behind the whole start marker: in abab with ab for both, it is
    // found at index 2 and nothing lies between. A missing marker gives an empty text too, so the
    // result alone does not tell these two apart.
    EXPECT_EQ(textBetween(c.text, c.start, c.end), c.between);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetween,
    ::testing::Values(BetweenCase{"===D:\\Tools\\Demo\\uninst.exe", "===", "\\Demo", "D:\\Tools"},
                      BetweenCase{"<a>x<b>y<b>", "<a>", "<b>", "x"},
                      BetweenCase{"<b>z<a>x<b>", "<a>", "<b>", "x"},  // an end before the start is passed over
                      BetweenCase{"<a><b>", "<a>", "<b>", ""}, BetweenCase{"<a>x", "<a>", "<b>", ""},
                      BetweenCase{"x<b>", "<a>", "<b>", ""}, BetweenCase{"", "<a>", "<b>", ""},
                      BetweenCase{"<a>x<a>y<b>", "<a>", "<b>", "x<a>y"}, BetweenCase{"abab", "ab", "ab", ""},
                      // the trail byte 0x5C of a GBK character is no end marker
                      BetweenCase{"===D:\\\x81\x5c"
                                  "Demo\\Demo",
                                  "===", "\\Demo",
                                  "D:\\\x81\x5c"
                                  "Demo"}));

// Ends in a backslash, so a software name can follow directly; the name and one more backslash
// make the address of its key.
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A machine with a few paths and uninstall entries in the registry of root 4.
struct FakeMachine {
    // Looked up as exact text, so a trailing backslash makes a different path here.
    std::set<Text> paths;
    std::map<Text, Text> localMachineValues;  // address -> value; a key is an address ending in "\"
    std::map<Text, Text> longForms;           // a path not named here is long already
    // Grows with each path probe and is not cleared, so a second call on the same machine appends
    // to the paths of the first.
    std::vector<Text> pathsTested;

    // The lambdas fill the struct in its order: path exists, address exists, value at an address,
    // long form of a path. They capture this and read the members when called, so the machine must
    // outlive them and stay in place, while changes to its maps between calls take effect.
    TargetFolderProbes probes() {
        return {[this](const Text& path) {
                    pathsTested.push_back(path);
                    return paths.count(path) > 0;
                },
                [this](RegistryRoot root, const Text& address) {
                    // Presence is judged by count and not by the value, because a key is stored
                    // with an empty value and must still be found.
                    return root == RegistryRoot::LocalMachine && localMachineValues.count(address) > 0;
                },
                [this](RegistryRoot root, const Text& address) {
                    // An absent address or another root reads as empty text; find is used because
                    // operator[] would add the address to the map.
                    const auto found = localMachineValues.find(address);
                    return root == RegistryRoot::LocalMachine && found != localMachineValues.end() ? found->second
                                                                                                   : Text();
                },
                [this](const Text& path) {
                    const auto found = longForms.find(path);
                    return found == longForms.end() ? path : found->second;
                }};
    }

    // Stores the key and its UninstallString, since they are looked up as separate addresses. A
    // second call with the same name replaces the command.
    void installEntry(const Text& name, const Text& command) {
        localMachineValues[concatText({kUninstall, name, "\\"})] = "";
        localMachineValues[concatText({kUninstall, name, "\\UninstallString"})] = command;
    }
};

struct FolderCase {
    const char* what;
    std::set<Text> paths;
    Text uninstallCommand;  // "-" for no uninstall entry, "missing" for a key without UninstallString
    Text proposal;
    // Tells how far the search went: the x86 folder means that no path from an entry was tested,
    // \Demo that the cut from the command was empty.
    Text lastPathTested;
};

class ChooseTargetFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ChooseTargetFolder, ProposesTheCaseFolder) {
    const FolderCase& c = GetParam();
    FakeMachine machine;
    machine.paths = c.paths;
    // With the key alone the command reads as empty, so this case ends with \Demo as the last path
    // tested.
    if (c.uninstallCommand == "missing") {
        machine.localMachineValues[concatText({kUninstall, "Demo\\"})] = "";
    } else if (c.uninstallCommand != "-") {
        machine.installEntry("Demo", c.uninstallCommand);
    }
    EXPECT_EQ(chooseTargetFolder("Demo", machine.probes()), c.proposal) << c.what;
    // Ends the test when fewer than two paths were recorded, because the indexes and back() below
    // would then read elements that do not exist.
    ASSERT_GE(machine.pathsTested.size(), 2u);
    EXPECT_EQ(machine.pathsTested[0], "C:\\Program Files");
    EXPECT_EQ(machine.pathsTested[1], "C:\\Program Files (x86)");
    EXPECT_EQ(machine.pathsTested.back(), c.lastPathTested) << c.what;
}

// With both folders present the default is the x86 one, so a case on this set that proposes it did
// not take its folder from the entry.
const std::set<Text> kBoth = {"C:\\Program Files", "C:\\Program Files (x86)"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseTargetFolder,
    ::testing::Values(
        FolderCase{"64-bit system, no entry", kBoth, "-", "C:\\Program Files (x86)", "C:\\Program Files (x86)"},
        FolderCase{"32-bit system", {"C:\\Program Files"}, "-", "C:\\Program Files", "C:\\Program Files (x86)"},
        FolderCase{"only the x86 folder",
                   {"C:\\Program Files (x86)"},
                   "-",
                   "C:\\Program Files (x86)",
                   "C:\\Program Files (x86)"},
        FolderCase{"neither folder", {}, "-", "C:\\", "C:\\Program Files (x86)"},
        FolderCase{"earlier installation",
                   {"C:\\Program Files", "D:\\Tools\\Demo"},
                   "D:\\Tools\\Demo\\uninst.exe",
                   "D:\\Tools\\",
                   "D:\\Tools\\Demo"},
        FolderCase{"earlier installation gone", kBoth, "D:\\Tools\\Demo\\uninst.exe", "C:\\Program Files (x86)",
                   "D:\\Tools\\Demo"},
        FolderCase{"quoted command",
                   {"C:\\Program Files", "D:\\Tools\\Demo"},
                   "\"D:\\Tools\\Demo\\uninst.exe\"",
                   "D:\\Tools\\",
                   "D:\\Tools\\Demo"},
        FolderCase{"quoted command with arguments",
                   {"C:\\Program Files", "D:\\My Tools\\Demo"},
                   "\"D:\\My Tools\\Demo\\uninst.exe\" /x",
                   "D:\\My Tools\\",
                   "D:\\My Tools\\Demo"},
        FolderCase{"other letter case", kBoth, "D:\\Tools\\DEMO\\uninst.exe", "C:\\Program Files (x86)", "\\Demo"},
        FolderCase{"other letter case, Demo at the drive root",
                   {"C:\\Program Files", "\\Demo"},
                   "D:\\Tools\\DEMO\\uninst.exe",
                   "\\",
                   "\\Demo"},
        FolderCase{"no folder in the command", kBoth, "MsiExec.exe /X{12345678-1234-1234-1234-123456789012}",
                   "C:\\Program Files (x86)", "\\Demo"},
        FolderCase{"no UninstallString", kBoth, "missing", "C:\\Program Files (x86)", "\\Demo"},
        FolderCase{"name twice, first counts",
                   {"C:\\Program Files", "D:\\Demo", "D:\\Demo\\Demo"},
                   "D:\\Demo\\Demo\\uninst.exe",
                   "D:\\",
                   "D:\\Demo"},
        FolderCase{"name as prefix of a longer folder",
                   {"C:\\Program Files", "D:\\Tools\\Demo2\\Demo"},
                   "D:\\Tools\\Demo2\\Demo\\uninst.exe",
                   "C:\\Program Files",
                   "D:\\Tools\\Demo"},
        FolderCase{"command in the drive root",
                   {"C:\\Program Files", "D:\\Demo"},
                   "D:\\Demo\\uninst.exe",
                   "D:\\",
                   "D:\\Demo"}));

TEST(ChooseTargetFolder, AFolderInShortNamesIsProposedLong) {
    FakeMachine machine;
    machine.paths = {"C:\\Program Files", "C:\\APPS~1\\Demo"};
    // The key ends in a backslash, which fixes the form handed to the long-name probe: the parent
    // folder without Demo. The existence test still sees the short path.
    machine.longForms = {{"C:\\APPS~1\\", "C:\\Apps Here\\"}};
    machine.installEntry("Demo", "C:\\APPS~1\\Demo\\uninst.exe");
    EXPECT_EQ(chooseTargetFolder("Demo", machine.probes()), "C:\\Apps Here\\");
    machine.longForms = {{"C:\\APPS~1\\", ""}};  // the system cannot tell
    // An empty long form must not become the proposal, so the short form is kept.
    EXPECT_EQ(chooseTargetFolder("Demo", machine.probes()), "C:\\APPS~1\\");
}

// The entry's command is a path in the system's code page, cut by that code page's characters.
TEST(ChooseTargetFolder, TheEarlierFolderIsCutByTheSystemsCharacters) {
    // On 1252 the bytes E9 5C are two characters. Read as 936 they would be one, and the backslash
    // that begins \Demo would be lost.
    const struct {
        std::uint32_t codePage;
        const char* command;
        const char* proposal;
    } cases[] = {
        // Caf\xe9 on 1252: the byte after \xe9 is a backslash of its own.
        {1252, "\"D:\\Jeux\\Caf\xe9\\Demo\\uninstall.exe\"", "D:\\Jeux\\Caf\xe9\\"},
        {1252, "D:\\Caf\xe9\\Demo\\uninstall.exe", "D:\\Caf\xe9\\"},
        // 乗 (0x81 0x5C) on 936: its second byte is no backslash, so one is added.
        {936, "\"D:\\\x81\x5c\\Demo\\uninstall.exe\"", "D:\\\x81\x5c\\"},
    };
    for (const auto& c : cases) {
        // Needs a name so that it lives to the end of the round; an unnamed temporary would be
        // gone before chooseTargetFolder runs.
        const testing::SystemCodePage codePage(c.codePage);
        FakeMachine machine;
        // Of the possible cuts only the right one leads to an existing folder. A wrong one would
        // leave C:\Program Files as the proposal and fail the comparison.
        machine.paths = {"C:\\Program Files", Text(c.proposal) + "Demo"};
        machine.installEntry("Demo", c.command);
        EXPECT_EQ(chooseTargetFolder("Demo", machine.probes()), c.proposal) << c.command;
    }
}

TEST(ChooseTargetFolder, EmptySoftwareNameKeepsTheDefault) {
    FakeMachine machine;
    machine.paths = {"C:\\Program Files", "D:\\"};
    machine.installEntry("", "D:\\Tools\\uninst.exe");
    EXPECT_EQ(chooseTargetFolder("", machine.probes()), "C:\\Program Files");
}

TEST(ChooseTargetFolder, LooksUpTheEntryOfTheSoftwareNameOnly) {
    FakeMachine machine;
    // D:\Demo exists but has no entry, so the folder alone must not change the proposal for Demo.
    machine.paths = {"C:\\Program Files", "D:\\Other", "D:\\Demo"};
    machine.installEntry("Other", "D:\\Other\\uninst.exe");
    EXPECT_EQ(chooseTargetFolder("Demo", machine.probes()), "C:\\Program Files");
    EXPECT_EQ(chooseTargetFolder("Other", machine.probes()), "D:\\");
}

}  // namespace
}  // namespace gbsetup
