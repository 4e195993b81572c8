#include <gtest/gtest.h>

#include "packer/config.h"
#include "packer_fixture.h"

namespace gbsetup::packer {
namespace {
using namespace packer_test;

std::string field(const PackConfig& c, Field f) { return std::string(c.fields[f].begin(), c.fields[f].end()); }

const std::string kIco = std::string("\0\0\1\0\1\0", 6) + std::string(40, 'i');

class ConfigTest : public testing::Test {
protected:
    bool load(const std::string& toml, std::string& error) {
        writeFile(dir / "gbsetup.toml", toml);
        return loadPackConfig((dir / "gbsetup.toml").string(), "", config, error);
    }
    // The error of a config that must be refused.
    std::string refusal(const std::string& toml) {
        std::string error;
        EXPECT_FALSE(load(toml, error)) << toml;
        return error;
    }
    ScratchDir dir;
    PackConfig config;
};

TEST_F(ConfigTest, ReadsEveryFieldAsTheInstallerWantsIt) {
    writeFile(dir / "texts/licence.txt", "\xEF\xBB\xBF第一条\n第二条\n\n");
    writeFile(dir / "art/app.ico", kIco);
    writeFile(dir / "art/cover.bmp", "BM" + std::string(60, 'b'));
    std::string error;
    ASSERT_TRUE(load(R"(
name = "示例"
source = "files"
licence_title = "许可"
licence_text_file = "texts/licence.txt"
install_title = "安装"
install_text = "一\n二"
icon = "art/app.ico"
cover = "art/cover.bmp"
run_after_install = '示例\app.exe /first'
processes_to_end = ["app.exe", "助手.exe"]
error_web_page = "https://example.invalid/help"
[shortcut]
target = 'bin\app.exe'
name = "示例"
)", error)) << error;
    EXPECT_EQ(config.source, (dir / "files").string());
    EXPECT_TRUE(config.topFolder);
    EXPECT_EQ(field(config, Field::SoftwareName), "\xca\xbe\xc0\xfd");
    EXPECT_EQ(field(config, Field::LicenceTitle), "\xd0\xed\xbf\xc9");
    // BOM and trailing line breaks dropped, LF turned into CR LF.
    EXPECT_EQ(field(config, Field::LicenceText), "\xb5\xda\xd2\xbb\xcc\xf5\r\n\xb5\xda\xb6\xfe\xcc\xf5");
    EXPECT_EQ(field(config, Field::InstallText), "\xd2\xbb\r\n\xb6\xfe");
    EXPECT_EQ(field(config, Field::Icon), kIco);
    EXPECT_EQ(field(config, Field::Cover).substr(0, 2), "BM");
    EXPECT_EQ(field(config, Field::RunAfterInstall), "\xca\xbe\xc0\xfd\\app.exe /first");
    EXPECT_EQ(field(config, Field::ProcessesToEnd), "app.exe,\xd6\xfa\xca\xd6.exe");
    EXPECT_EQ(field(config, Field::DesktopShortcut), "bin\\app.exe|\xca\xbe\xc0\xfd");
    EXPECT_EQ(field(config, Field::ErrorWebPage), "https://example.invalid/help");
    EXPECT_TRUE(config.fields[Field::Archive].empty());
}

TEST_F(ConfigTest, ShortcutKeepsItemPositionsAndDropsEmptyTrailingItems) {
    std::string error;
    ASSERT_TRUE(load("name = \"A\"\nsource = \".\"\n[shortcut]\nname = \"Bar\"\n", error)) << error;
    EXPECT_EQ(field(config, Field::DesktopShortcut), "|Bar");
    ASSERT_TRUE(load("name = \"A\"\nsource = \".\"\n[shortcut]\ndescription = \"d\"\n", error)) << error;
    EXPECT_EQ(field(config, Field::DesktopShortcut), "||d");
}

TEST_F(ConfigTest, SourceOverrideAndLayout) {
    writeFile(dir / "gbsetup.toml", "name = \"A\"\nsource = \"x\"\nlayout = \"as-is\"\n");
    std::string error;
    ASSERT_TRUE(loadPackConfig((dir / "gbsetup.toml").string(), "/elsewhere", config, error)) << error;
    EXPECT_EQ(config.source, "/elsewhere");
    EXPECT_FALSE(config.topFolder);
}

struct Refusal {
    const char* toml;
    const char* mustMention;
};

TEST_F(ConfigTest, RefusalsNameTheFileTheKeyAndTheFault) {
    writeFile(dir / "not-an-icon.ico", "plain text");
    const Refusal cases[] = {
        {"source = \"x\"\n", "name"},
        {"name = \"A\"\nsource = \"x\"\nsoftware = \"typo\"\n", "software: is not a known key"},
        {"name = \"A\"\n", "source"},
        {"name = \"A😀\"\nsource = \"x\"\n", "name: holds the character \"😀\""},
        {"name = \"A\"\nsource = \"x\"\nlicence_text = \"ok ☃ no\"\n", "licence_text: holds the character \"☃\""},
        {"name = \"A/B\"\nsource = \"x\"\n", "name:"},
        {"name = \"A\"\nsource = \"x\"\nlicence_text = \"a\"\nlicence_text_file = \"b\"\n", "both"},
        {"name = \"A\"\nsource = \"x\"\nlicence_text_file = \"missing.txt\"\n", "missing.txt"},
        {"name = \"A\"\nsource = \"x\"\nicon = \"not-an-icon.ico\"\n", "icon:"},
        {"name = \"A\"\nsource = \"x\"\nerror_web_page = \"file:///c:/x\"\n", "error_web_page"},
        {"name = \"A\"\nsource = \"x\"\nerror_web_page = \"http://a b\"\n", "error_web_page"},
        {"name = \"A\"\nsource = \"x\"\nprocesses_to_end = [\"a.exe,b.exe\"]\n", "processes_to_end[0]"},
        {"name = \"A\"\nsource = \"x\"\nprocesses_to_end = \"a.exe\"\n", "processes_to_end"},
        {"name = \"A\"\nsource = \"x\"\nrun_after_install = '..\\x.exe'\n", "run_after_install"},
        {"name = \"A\"\nsource = \"x\"\nrun_after_install = 'C:\\x.exe'\n", "run_after_install"},
        {"name = \"A\"\nsource = \"x\"\n[shortcut]\ntarget = '..\\..\\x.exe'\n", "shortcut.target"},
        {"name = \"A\"\nsource = \"x\"\n[shortcut]\nname = 'a|b'\n", "shortcut.name"},
        {"name = \"A\"\nsource = \"x\"\n[shortcut]\nicon = 'x'\n", "shortcut.icon"},
        {"name = \"A\"\nsource = \"x\"\ninstall_title = \"a\\u0000b\"\n", "install_title: holds a NUL"},
        {"name = \"A\"\nsource = \"x\"\nlayout = \"flat\"\n", "layout"},
        {"name = \"A\nsource = 1\n", "gbsetup.toml:1:"},
    };
    for (const Refusal& c : cases) {
        const std::string error = refusal(c.toml);
        EXPECT_NE(error.find("gbsetup.toml"), std::string::npos) << error;
        EXPECT_NE(error.find(c.mustMention), std::string::npos) << "expected \"" << c.mustMention << "\" in: " << error;
    }
}

}  // namespace
}  // namespace gbsetup::packer
