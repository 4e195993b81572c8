#include "install/uninstall_entry.h"

#include <gtest/gtest.h>

#include "target/target_folder.h"

namespace gbsetup {
namespace {

// What a later installer of the same software proposes when this machine's entry holds command.
Text proposalFrom(const Text& command, const Text& softwareName, const Text& installedParent) {
    TargetFolderProbes probes;
    probes.pathExists = [&](const Text& path) {
        return textEquals(path, "C:\\Program Files") || textEquals(path, concatText({installedParent, softwareName}));
    };
    probes.registryEntryExists = [](RegistryRootCode, const Text&) { return true; };
    probes.readRegistryText = [&](RegistryRootCode, const Text& address) {
        return textEquals(rightText(address, 16), "\\UninstallString") ? command : Text();
    };
    return chooseTargetFolder(softwareName, probes);
}

TEST(UninstallCommand, NeverUnquotedWithABlankAndFoundByTheNextProposalWhereItCanBe) {
    const struct {
        const char* targetFolder;
        const char* name;
        const char* shortTargetFolder;
        const char* command;
        const char* parentTheProposalReads;  // the folder the proposal must find, or "" for none
    } cases[] = {
        // No blank: the path as it is.
        {"D:\\Games\\", "Tool", "", "D:\\Games\\Tool\\uninstall.exe", "D:\\Games\\"},
        {"C:\\\xb2\xe2\xca\xd4", "Tool", "", "C:\\\xb2\xe2\xca\xd4\\Tool\\uninstall.exe", "C:\\\xb2\xe2\xca\xd4\\"},
        // A blank, and the volume keeps short names: below the target folder's short form.
        {"C:\\Program Files\\", "Tool", "C:\\PROGRA~1", "C:\\PROGRA~1\\Tool\\uninstall.exe", "C:\\PROGRA~1\\"},
        {"C:\\\xb2\xe2\xca\xd4 a\\", "\xca\xbe\xc0\xfd", "C:\\KQ5G~1\\", "C:\\KQ5G~1\\\xca\xbe\xc0\xfd\\uninstall.exe",
         "C:\\KQ5G~1\\"},
        // A blank and no short names on the volume: quoted; the next installer proposes the default.
        {"E:\\My Apps\\", "Tool", "", "\"E:\\My Apps\\Tool\\uninstall.exe\"", ""},
        // A blank in the name itself: no short form of the folder helps: quoted.
        {"C:\\Apps\\", "My Tool", "C:\\Apps", "\"C:\\Apps\\My Tool\\uninstall.exe\"", ""},
        // A short form that still holds a blank is no better than the long one.
        {"C:\\a b\\", "Tool", "C:\\a b", "\"C:\\a b\\Tool\\uninstall.exe\"", ""},
    };
    for (const auto& c : cases) {
        const Text command = uninstallCommand(c.targetFolder, c.name, c.shortTargetFolder);
        EXPECT_EQ(command, c.command) << c.targetFolder;
        const bool unquoted = command[0] != '"';
        EXPECT_TRUE(!unquoted || findText(command, " ", 1) == -1) << command;
        const Text parent = c.parentTheProposalReads;
        if (textEquals(parent, Text())) {
            EXPECT_EQ(proposalFrom(command, c.name, "E:\\My Apps\\"), "C:\\Program Files") << c.targetFolder;
        } else {
            EXPECT_EQ(proposalFrom(command, c.name, parent), parent) << c.targetFolder;
        }
    }
}

TEST(UninstallValues, DescribeTheInstallationForTheSystemsList) {
    InstallationFacts facts;
    facts.softwareName = "Tool";
    facts.publisher = "Maker";
    facts.version = "2.1";
    facts.installFolder = "D:\\Games\\Tool\\";
    facts.uninstallCommand = "D:\\Games\\Tool\\uninstall.exe";
    facts.iconPath = "D:\\Games\\Tool\\tool.exe";
    facts.writtenBytes = 1025;
    const std::vector<UninstallValue> values = uninstallValues(facts);
    auto find = [&](const char* name) -> const UninstallValue* {
        for (const UninstallValue& v : values) {
            if (v.name == name) return &v;
        }
        return nullptr;
    };
    ASSERT_NE(find("QuietUninstallString"), nullptr);
    EXPECT_EQ(find("QuietUninstallString")->text, "D:\\Games\\Tool\\uninstall.exe /S");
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
    facts.writtenBytes = std::uint64_t{5} << 42;  // more KB than 32 bits hold
    const std::vector<UninstallValue> bare = uninstallValues(facts);
    for (const UninstallValue& v : bare) {
        EXPECT_NE(v.name, "Publisher");
        EXPECT_NE(v.name, "DisplayVersion");
        if (v.name == "DisplayIcon") EXPECT_EQ(v.text, "D:\\Games\\Tool\\uninstall.exe");
        if (v.name == "EstimatedSize") EXPECT_EQ(v.number, 0xFFFFFFFFu);
    }
}

}  // namespace
}  // namespace gbsetup
