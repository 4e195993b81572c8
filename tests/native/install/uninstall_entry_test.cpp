/*
 * Checks what an installation writes to the system's list of installed software and whether a
 * later installer can find the old folder from it. Two tests pass an uninstall command to
 * proposalFrom, which fakes the registry and the disk with lambdas and returns the folder that
 * chooseTargetFolder picks. One builds the command with uninstallCommand, the other uses commands
 * in older forms. The last test looks up by name the values that uninstallValues makes from a set
 * of facts, first with all facts filled and then with the optional ones empty.
 */
#include "install/uninstall_entry.h"

#include <gtest/gtest.h>

#include <map>

#include "target/target_folder.h"

namespace gbsetup {
namespace {

// What a later installer of the same software proposes when this machine's entry holds command;
// longForms is what the system gives as the long form of a folder.
Text proposalFrom(const Text& command, const Text& softwareName, const Text& installedParent,
                  const std::map<Text, Text>& longForms = {}) {
    // The lambdas hold references to the parameters, so probes may be used only while this call
    // runs.
    TargetFolderProbes probes;
    // Two folders exist here: the fallback and the installed software folder. No separator is
    // added between parent and name, so installedParent must end in a backslash: "D:\Games\" and
    // "Tool" give "D:\Games\Tool".
    probes.pathExists = [&](const Text& path) {
        return textEquals(path, "C:\\Program Files") || textEquals(path, concatText({installedParent, softwareName}));
    };
    probes.registryEntryExists = [](RegistryRoot, const Text&) { return true; };
    // The name with its leading backslash is 16 characters long. Comparing the backslash too keeps
    // a value such as QuietUninstallString from matching; other values read as empty.
    probes.readRegistryText = [&](RegistryRoot, const Text& address) {
        return textEquals(rightText(address, 16), "\\UninstallString") ? command : Text();
    };
    // A folder that the map does not hold is its own long form, so the default empty map leaves
    // paths as they are. The keys end in a backslash and must match exactly.
    probes.longPath = [&](const Text& path) {
        const auto known = longForms.find(path);
        return known == longForms.end() ? path : known->second;
    };
    return chooseTargetFolder(softwareName, probes);
}

TEST(UninstallCommand, QuotedAndFoundByTheNextProposal) {
    const struct {
        const char* softwareFolder;
        const char* name;
        const char* command;
        const char* parent;
    } cases[] = {
        {"D:\\Games\\Tool\\", "Tool", "\"D:\\Games\\Tool\\uninstall.exe\"", "D:\\Games\\"},
        {"C:\\Program Files\\Tool\\", "Tool", "\"C:\\Program Files\\Tool\\uninstall.exe\"", "C:\\Program Files\\"},
        // 再次 安装 1: a blank and GBK in the folder.
        {"C:\\\xd4\xd9\xb4\xce \xb0\xb2\xd7\xb0 1\\\xca\xbe\xc0\xfd\\", "\xca\xbe\xc0\xfd",
         "\"C:\\\xd4\xd9\xb4\xce \xb0\xb2\xd7\xb0 1\\\xca\xbe\xc0\xfd\\uninstall.exe\"",
         "C:\\\xd4\xd9\xb4\xce \xb0\xb2\xd7\xb0 1\\"},
        {"C:\\Apps\\My Tool\\", "My Tool", "\"C:\\Apps\\My Tool\\uninstall.exe\"", "C:\\Apps\\"},
    };
    // In the second case the result differs from the fallback just by its last backslash:
    // "C:\Program Files\" comes from the command, "C:\Program Files" would mean that the command
    // was not understood.
    for (const auto& c : cases) {
        const Text command = uninstallCommand(c.softwareFolder);
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(proposalFrom(command, c.name, c.parent), c.parent) << command;
    }
}

// Entries that earlier installers wrote: bare, and below the folder's short form. The proposal
// still finds the folder and shows it as its user knows it.
TEST(UninstallCommand, EarlierEntriesStillLeadToTheFolderShownLong) {
    const std::map<Text, Text> longForms = {{"C:\\____~O4O\\", "C:\\\xd4\xd9\xb4\xce \xb0\xb2\xd7\xb0 1\\"},
                                            {"C:\\PROGRA~1\\", "C:\\Program Files\\"}};
    // installedParent is the form in which pathExists knows the folder, here the short one, while
    // proposal is the long form expected back.
    const struct {
        const char* command;
        const char* name;
        const char* installedParent;
        const char* proposal;
    } cases[] = {
        {"D:\\Games\\Tool\\uninstall.exe", "Tool", "D:\\Games\\", "D:\\Games\\"},
        {"C:\\____~O4O\\Tool\\uninstall.exe", "Tool", "C:\\____~O4O\\", "C:\\\xd4\xd9\xb4\xce \xb0\xb2\xd7\xb0 1\\"},
        {"C:\\PROGRA~1\\Tool\\uninstall.exe", "Tool", "C:\\PROGRA~1\\", "C:\\Program Files\\"},
        // A quote that is never closed names no folder.
        {"\"D:\\Games\\Tool\\uninstall.exe", "Tool", "D:\\Games\\", "C:\\Program Files"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(proposalFrom(c.command, c.name, c.installedParent, longForms), c.proposal) << c.command;
    }
}

TEST(UninstallValues, DescribeTheInstallationForTheSystemsList) {
    InstallationFacts facts;
    facts.softwareName = "Tool";
    facts.publisher = "Maker";
    facts.version = "2.1";
    facts.installFolder = "D:\\Games\\Tool\\";
    facts.record = {1, 2, 3};
    facts.iconPath = "D:\\Games\\Tool\\tool.exe";
    // One byte more than 1 KB: the size in KB is rounded up to 2, where rounding down would give
    // 1.
    facts.writtenBytes = 1025;
    const std::vector<UninstallValue> values = uninstallValues(facts);
    auto find = [&](const char* name) -> const UninstallValue* {
        for (const UninstallValue& v : values) {
            if (v.name == name) return &v;
        }
        return nullptr;
    };
    ASSERT_NE(find("QuietUninstallString"), nullptr);
    EXPECT_EQ(find("UninstallString")->text, "\"D:\\Games\\Tool\\uninstall.exe\"");
    // The switch stands outside the quotes, so it is an argument and not part of the path.
    EXPECT_EQ(find("QuietUninstallString")->text, "\"D:\\Games\\Tool\\uninstall.exe\" /S");
    ASSERT_NE(find("InstallationRecord"), nullptr);
    EXPECT_EQ(find("InstallationRecord")->kind, UninstallValue::Kind::Binary);
    EXPECT_EQ(find("InstallationRecord")->bytes, (ByteBuffer{1, 2, 3}));
    EXPECT_EQ(find("InstallLocation")->text, "D:\\Games\\Tool\\");
    EXPECT_EQ(find("DisplayIcon")->text, "D:\\Games\\Tool\\tool.exe");
    EXPECT_EQ(find("EstimatedSize")->number, 2u);
    EXPECT_EQ(find("EstimatedSize")->kind, UninstallValue::Kind::Number);
    EXPECT_EQ(find("NoModify")->number, 1u);
    EXPECT_EQ(find("NoRepair")->number, 1u);
    EXPECT_EQ(find("Publisher")->text, "Maker");
    EXPECT_EQ(find("DisplayVersion")->text, "2.1");

    facts.publisher.clear();
    facts.version.clear();
    facts.iconPath.clear();
    // 5 << 42 bytes are 5 << 32 KB. The low 32 bits of that are zero, so plain truncation would
    // report a size of 0; the largest 32-bit number is expected instead.
    facts.writtenBytes = std::uint64_t{5} << 42;  // more KB than 32 bits hold
    const std::vector<UninstallValue> bare = uninstallValues(facts);
    // An empty publisher or version leaves its value out of the list instead of adding an empty
    // one. The icon falls back to the uninstaller, as a bare path without the quotes that the
    // command has.
    for (const UninstallValue& v : bare) {
        EXPECT_NE(v.name, "Publisher");
        EXPECT_NE(v.name, "DisplayVersion");
        if (v.name == "DisplayIcon") {
            EXPECT_EQ(v.text, "D:\\Games\\Tool\\uninstall.exe");
        }
        if (v.name == "EstimatedSize") {
            EXPECT_EQ(v.number, 0xFFFFFFFFu);
        }
    }
}

}  // namespace
}  // namespace gbsetup
