/*
 * Writes small configs into temporary folders, loads them with loadPackConfig and checks either
 * the resulting PackConfig or the error text. Text fields are compared as the GBK bytes that go to
 * the installer, while errors are compared as the UTF-8 of the config. Each config is a real file,
 * because the paths in it are resolved from the config's own folder. The later tests cover which
 * paths a config may name, how joined lists are split again, and the installer options.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "package/text.h"
#include "packer/config.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// Copies the bytes without converting them, so the expected values are written as GBK escapes.
std::string field(const PackConfig& c, Field f) { return std::string(c.fields[f].begin(), c.fields[f].end()); }

// The length 6 is needed because the literal starts with a NUL, at which the string would
// otherwise end. The six bytes are an icon file's header: reserved 0, type 1, one image.
const std::string kIco = std::string("\0\0\1\0\1\0", 6) + std::string(40, 'i');

// A test may load several configs. Each load overwrites gbsetup.toml and fills the same `config`,
// so checks must come before the next load.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir / "x"); }  // the source most configs here name
    bool load(const std::string& toml, std::string& error) {
        writeFile(dir / "gbsetup.toml", toml);
        // The empty second argument means no source from the command line, so the config's own is
        // used.
        return loadPackConfig((dir / "gbsetup.toml").string(), "", config, error);
    }
    // The error of a config that must be refused.
    std::string refusal(const std::string& toml) {
        std::string error;
        EXPECT_FALSE(load(toml, error)) << toml;
        return error;
    }
    TempFolder dir;
    PackConfig config;
};

TEST_F(ConfigTest, ReadsEveryFieldAsTheInstallerWantsIt) {
    // Starts with a UTF-8 byte order mark and ends in two line breaks, to show what is stripped
    // and what is kept.
    writeFile(dir / "texts/licence.txt", "\xEF\xBB\xBF第一条\n第二条\n\n");
    writeFile(dir / "art/app.ico", kIco);
    writeFile(dir / "art/cover.bmp", "BM" + std::string(60, 'b'));
    fs::create_directories(dir / "files");
    std::string error;
    // The raw literal passes backslashes on to TOML. There `\n` between double quotes is a line
    // break, while the backslash in '示例\app.exe' stays one, as single quotes know no escapes.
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
)",
                     error))
        << error;
    // The path is stored with links resolved, so the expected one is made canonical too; the
    // temporary folder may itself be reached through a link.
    EXPECT_EQ(config.source, fs::canonical(dir / "files").string());
    // No layout is given, so this is the default.
    EXPECT_TRUE(config.topFolder);
    EXPECT_EQ(field(config, Field::SoftwareName), "\xca\xbe\xc0\xfd");
    EXPECT_EQ(field(config, Field::LicenceTitle), "\xd0\xed\xbf\xc9");
    // BOM and trailing line breaks dropped, LF turned into CR LF.
    EXPECT_EQ(field(config, Field::LicenceText), "\xb5\xda\xd2\xbb\xcc\xf5\r\n\xb5\xda\xb6\xfe\xcc\xf5");
    EXPECT_EQ(field(config, Field::InstallText), "\xd2\xbb\r\n\xb6\xfe");
    EXPECT_EQ(field(config, Field::Icon), kIco);
    EXPECT_EQ(field(config, Field::Cover).substr(0, 2), "BM");
    EXPECT_EQ(field(config, Field::RunAfterInstall), "\xca\xbe\xc0\xfd\\app.exe /first");
    // The list becomes one text joined with commas, each name converted to GBK.
    EXPECT_EQ(field(config, Field::ProcessesToEnd), "app.exe,\xd6\xfa\xca\xd6.exe");
    // The items are joined as target|name|description. The description is missing here, so no
    // separator follows the name.
    EXPECT_EQ(field(config, Field::DesktopShortcut), "bin\\app.exe|\xca\xbe\xc0\xfd");
    EXPECT_EQ(field(config, Field::ErrorWebPage), "https://example.invalid/help");
    EXPECT_TRUE(config.fields[Field::Archive].empty());
}

// The installer tells the items apart by position alone, so an empty one before a given one must
// keep its separator.
TEST_F(ConfigTest, ShortcutKeepsItemPositionsAndDropsEmptyTrailingItems) {
    std::string error;
    ASSERT_TRUE(load("name = \"A\"\nsource = \".\"\n[shortcut]\nname = \"Bar\"\n", error)) << error;
    EXPECT_EQ(field(config, Field::DesktopShortcut), "|Bar");
    // The same `config` is filled again, so the expected "||d" also shows that the name "Bar" of
    // the load before does not linger.
    ASSERT_TRUE(load("name = \"A\"\nsource = \".\"\n[shortcut]\ndescription = \"d\"\n", error)) << error;
    EXPECT_EQ(field(config, Field::DesktopShortcut), "||d");
}

TEST_F(ConfigTest, CompressionAndSolid) {
    // Two keys lead to one value: solid = true turns lzma into Solid, while solid = false leaves
    // Lzma. Solid without lzma is refused, as the refusals below show.
    struct Case {
        const char* keys;
        ArchiveCompression compression;
    };
    for (const Case& c :
         {Case{"", ArchiveCompression::Deflate}, Case{"compression = \"deflate\"\n", ArchiveCompression::Deflate},
          Case{"compression = \"lzma\"\n", ArchiveCompression::Lzma},
          Case{"compression = \"lzma\"\nsolid = false\n", ArchiveCompression::Lzma},
          Case{"compression = \"lzma\"\nsolid = true\n", ArchiveCompression::Solid}}) {
        std::string error;
        ASSERT_TRUE(load(std::string("name = \"A\"\nsource = \"x\"\n") + c.keys, error)) << error;
        EXPECT_EQ(config.compression, c.compression) << c.keys;
    }
}

TEST_F(ConfigTest, SourceOverrideAndLayout) {
    writeFile(dir / "gbsetup.toml", "name = \"A\"\nsource = \"x\"\nlayout = \"as-is\"\n");
    std::string error;
    // The source given by the caller wins over the config's "x" and is stored as given. The test
    // does not create /elsewhere.
    ASSERT_TRUE(loadPackConfig((dir / "gbsetup.toml").string(), "/elsewhere", config, error)) << error;
    EXPECT_EQ(config.source, "/elsewhere");
    EXPECT_FALSE(config.topFolder);
}

// A config that must be refused, and a piece of text that its error has to contain.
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
        {"name = \"A\"\nsource = \"x\"\ncompression = \"zstd\"\n", "compression: must be \"deflate\" or \"lzma\""},
        {"name = \"A\"\nsource = \"x\"\ncompression = 9\n", "compression: must be a string"},
        {"name = \"A\"\nsource = \"x\"\nsolid = true\n", "solid: solid = true needs compression = \"lzma\""},
        {"name = \"A\"\nsource = \"x\"\nsolid = true\ncompression = \"deflate\"\n", "solid: solid = true needs"},
        {"name = \"A\"\nsource = \"x\"\nsolid = \"yes\"\n", "solid: must be true or false"},
        {"name = \"A\nsource = 1\n", "gbsetup.toml:1:"},
    };
    for (const Refusal& c : cases) {
        const std::string error = refusal(c.toml);
        // The error must name the config as well as the fault.
        EXPECT_NE(error.find("gbsetup.toml"), std::string::npos) << error;
        EXPECT_NE(error.find(c.mustMention), std::string::npos) << "expected \"" << c.mustMention << "\" in: " << error;
    }
}

}  // namespace
}  // namespace gbsetup::packer

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// A config names files in its own folder tree only, once every link is resolved, and only
// regular files: it cannot publish a key from elsewhere or read a device.
TEST(ConfigPaths, StayInsideTheConfigsFolderAndAreRegularFiles) {
    // The config lives in the subfolder `project`, so there is room beside it for files that lie
    // outside its folder but in the same temporary tree.
    TempFolder scratch;
    const fs::path home = scratch / "project";
    // Its content is a marker: the loop below looks for it in the fields after each refused load.
    writeFile(scratch / "id_rsa", "PRIVATE KEY");
    writeFile(home / "texts/licence.txt", "licence");
    writeFile(home / "art/app.ico", std::string("\0\0\1\0\1\0", 6) + std::string(40, 'i'));
    fs::create_directories(home / "program");
    fs::create_directories(scratch / "elsewhere");
    fs::create_symlink(scratch / "id_rsa", home / "texts/key-link.txt");
    // /dev/zero never ends, so the path has to be refused before its content is read.
    fs::create_symlink("/dev/zero", home / "texts/zero-link.txt");
    fs::create_symlink(scratch / "elsewhere", home / "outside-folder");
    fs::create_symlink(home / "texts/licence.txt", home / "licence-link.txt");  // a link that stays inside
    // Opening a pipe for reading waits until something writes to it. A loader that opened the file
    // before looking at its type would hang here.
    ASSERT_EQ(::mkfifo((home / "texts/fifo.txt").c_str(), 0600), 0);
    const struct {
        const char* line;
        const char* mustMention;  // empty: accepted
    } cases[] = {
        {"licence_text_file = \"texts/licence.txt\"", ""},
        {"licence_text_file = \"licence-link.txt\"", ""},
        {"icon = \"art/../art/app.ico\"", ""},
        {"licence_text_file = \"../id_rsa\"", "licence_text_file: \"../id_rsa\" is "},
        {"licence_text_file = \"texts/key-link.txt\"", "licence_text_file: \"texts/key-link.txt\" is "},
        {"install_text_file = \"/dev/zero\"",
         "install_text_file: \"/dev/zero\" is /dev/zero, outside the config's folder"},
        {"licence_title_file = \"texts/zero-link.txt\"",
         "licence_title_file: \"texts/zero-link.txt\" is /dev/zero, outside"},
        {"cover = \"../id_rsa\"", "cover: \"../id_rsa\" is "},
        {"install_title_file = \"texts/fifo.txt\"", "install_title_file: "},
        {"cover = \"art\"", "cover: "},
        {"source = \"../elsewhere\"", "source: \"../elsewhere\" is "},
        {"source = \"outside-folder\"", "source: \"outside-folder\" is "},
    };
    for (const auto& c : cases) {
        std::string toml = "name = \"A\"\n";
        // Adds a valid source unless the case sets its own, since a key given twice would be a
        // TOML error and hide the path's refusal.
        if (std::string(c.line).compare(0, 6, "source") != 0) toml += "source = \"program\"\n";
        writeFile(home / "gbsetup.toml", toml + c.line + "\n");
        PackConfig config;
        std::string error;
        const bool loaded = loadPackConfig((home / "gbsetup.toml").string(), "", config, error);
        // An empty text marks a config that must load. Among these, "art/../art/app.ico" shows
        // that a path is judged by where it leads, not by the dots in it.
        if (*c.mustMention == '\0') {
            EXPECT_TRUE(loaded) << c.line << ": " << error;
            continue;
        }
        EXPECT_FALSE(loaded) << c.line;
        EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.line << ": " << error;
        // The pipe and the folder `art` lie inside the config's folder and fail for their type.
        // The other refused cases lead outside it.
        const bool outside =
            std::string(c.line).find("fifo") == std::string::npos && std::string(c.line) != "cover = \"art\"";
        EXPECT_NE(error.find(outside ? "outside the config's folder" : "is not a regular file"), std::string::npos)
            << c.line << ": " << error;
        // The error alone would not show whether the file had been read first, so each field is
        // searched for the marker as well.
        for (const ByteBuffer& field : config.fields.values)
            EXPECT_EQ(std::string(field.begin(), field.end()).find("PRIVATE KEY"), std::string::npos);
    }
}

TEST(ConfigPaths, AreFoundFromAConfigReachedThroughALinkAndSourceMayComeFromTheCommandLine) {
    TempFolder scratch;
    writeFile(scratch / "real/licence.txt", "licence");
    fs::create_directories(scratch / "real/program");
    fs::create_directories(scratch / "elsewhere");
    // `linked` is another name for `real`, so the config's folder as given differs from its
    // resolved path. Comparing the two without resolving both would place its own files outside.
    fs::create_directory_symlink(scratch / "real", scratch / "linked");
    writeFile(scratch / "real/gbsetup.toml",
              "name = \"A\"\nsource = \"program\"\nlicence_text_file = \"licence.txt\"\n");
    PackConfig config;
    std::string error;
    ASSERT_TRUE(loadPackConfig((scratch / "linked/gbsetup.toml").string(), "", config, error)) << error;
    // The expected path goes through `real`, not `linked`: the source is stored resolved.
    EXPECT_EQ(config.source, fs::canonical(scratch / "real/program").string());
    // The same folder that a config may not name is accepted from the caller, as the limit applies
    // to what the config itself says.
    ASSERT_TRUE(
        loadPackConfig((scratch / "linked/gbsetup.toml").string(), (scratch / "elsewhere").string(), config, error))
        << error;
    // Unlike the config's own source, this one is expected exactly as passed in.
    EXPECT_EQ(config.source, (scratch / "elsewhere").string());
}

// The installer splits the shortcut at "|" and the processes at "," with splitText, which
// steps over double-byte characters: a trail byte 0x7C is no separator.
TEST(ConfigTexts, AreSplitAsTheInstallerSplitsThem) {
    TempFolder scratch;
    fs::create_directories(scratch / "program");
    // 東 is the bytes 96 7C in GBK, and 7C is also "|". The first value holds six 7C bytes of which
    // two are separators, so a plain split would give seven pieces where splitText must give
    // three. € becomes the single byte 80, which the installer takes for the first half of a pair:
    // before a separator it would swallow it, so that is refused, while at the very end of the
    // value nothing follows and it is accepted.
    const struct {
        const char* lines;
        Field field;
        // Null marks a case that must be refused; then `mustMention` is used instead.
        const char* gbk;          // the field's value when accepted
        std::size_t items;        // and the number of items the installer reads from it
        const char* mustMention;  // else what the refusal names
    } cases[] = {
        {"[shortcut]\ntarget = '東\\東.exe'\nname = \"億\"\ndescription = \"瑋 一\"", Field::DesktopShortcut,
         "\x96\x7c\\\x96\x7c.exe|\x83\x7c|\xac\x7c \xd2\xbb", 3, nullptr},
        {"processes_to_end = [\"東.exe\", \"億.exe\"]", Field::ProcessesToEnd, "\x96\x7c.exe,\x83\x7c.exe", 2, nullptr},
        {"[shortcut]\nname = \"n\"\ndescription = \"ends in €\"", Field::DesktopShortcut, "|n|ends in \x80", 3,
         nullptr},
        {"[shortcut]\nname = \"a|b\"", Field::DesktopShortcut, nullptr, 0, "shortcut.name: holds a \"|\""},
        {"[shortcut]\nname = \"价 €\"\ndescription = \"d\"", Field::DesktopShortcut, nullptr, 0,
         "shortcut.name: ends in a byte that the installer takes for the first of a two-byte character"},
        {"processes_to_end = [\"a€\", \"b.exe\"]", Field::ProcessesToEnd, nullptr, 0,
         "processes_to_end[0]: ends in a byte that the installer takes for the first of a two-byte character"},
    };
    for (const auto& c : cases) {
        writeFile(scratch / "gbsetup.toml", std::string("name = \"A\"\nsource = \"program\"\n") + c.lines + "\n");
        PackConfig config;
        std::string error;
        const bool loaded = loadPackConfig((scratch / "gbsetup.toml").string(), "", config, error);
        if (c.gbk) {
            // Fatal, because the values checked next are only there after a successful load.
            ASSERT_TRUE(loaded) << c.lines << ": " << error;
            const std::string value(config.fields[c.field].begin(), config.fields[c.field].end());
            EXPECT_EQ(value, c.gbk) << c.lines;
            // Splits with the installer's own function, using the separator that belongs to the
            // field, and so checks the joined text from the reading side.
            EXPECT_EQ(splitText(value, c.field == Field::DesktopShortcut ? "|" : ",").size(), c.items) << c.lines;
        } else {
            EXPECT_FALSE(loaded) << c.lines;
            EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.lines << ": " << error;
        }
    }
}

}  // namespace
}  // namespace gbsetup::packer

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// The installer options: the packer's defaults, the values as GBK, and refusals that name the key.
TEST(ConfigOptions, DefaultsValuesAndRefusals) {
    TempFolder scratch;
    fs::create_directories(scratch / "program");
    std::string long1024, long1024Gbk;  // 1,024 characters, 2,048 bytes in GBK: the longest text
    // 长 is the two bytes B3 A4 in GBK, so both strings grow together and end at 1,024 characters
    // and 2,048 bytes.
    for (int i = 0; i < 1024; ++i) long1024 += "长", long1024Gbk += "\xb3\xa4";
    // One character more makes 2,050 bytes. The limit counts GBK bytes: in UTF-8 even the accepted
    // text takes 3,072.
    const std::string long1025 = long1024 + "长";
    // The options are listed as uninstaller, publisher, version, unattended, cover link. Both
    // switches are on and the texts empty unless the config says otherwise. An address's scheme is
    // accepted in capitals and kept as written, but an empty cover_link is refused, so leaving the
    // key out is the way to have none.
    const struct {
        std::string lines;
        const char* mustMention;  // empty: accepted, as `options`
        // Left empty in the refused cases, where it is not looked at.
        InstallerOptions options;
    } cases[] = {
        {"", "", {true, "", "", true, ""}},
        {"uninstaller = false\nunattended = false", "", {false, "", "", false, ""}},
        {"publisher = \"示例公司\"\nversion = \"2.0 测试版\"\ncover_link = \"https://example.invalid/a?b=c#d\"",
         "",
         {true, "\xca\xbe\xc0\xfd\xb9\xab\xcb\xbe", "2.0 \xb2\xe2\xca\xd4\xb0\xe6", true,
          "https://example.invalid/a?b=c#d"}},
        {"cover_link = \"HTTP://EXAMPLE.INVALID\"", "", {true, "", "", true, "HTTP://EXAMPLE.INVALID"}},
        {"publisher = \"" + long1024 + "\"", "", {true, long1024Gbk, "", true, ""}},
        {"publisher = \"" + long1025 + "\"", "publisher: is 2050 bytes in GBK; it may hold at most 2048", {}},
        {"uninstaller = \"yes\"", "uninstaller: must be true or false", {}},
        {"unattended = 1", "unattended: must be true or false", {}},
        {"publisher = 3", "publisher: must be a string", {}},
        {"publisher = \"公司😀\"", "publisher: holds the character \"😀\"", {}},
        {"version = \"1.0\\n2.0\"", "version: holds a control character", {}},
        {"version = \"1\\u00002\"", "version: holds a control character", {}},
        {"cover_link = \"www.example.invalid\"", "cover_link: must be an http:// or https:// address", {}},
        {"cover_link = \"ftp://example.invalid\"", "cover_link: must be an http:// or https:// address", {}},
        {"cover_link = \"https://a b\"", "cover_link: must be an http:// or https:// address", {}},
        {"cover_link = \"https://a'b\"", "cover_link: must be an http:// or https:// address", {}},
        {"cover_link = \"https://a\\\"b\"", "cover_link: must be an http:// or https:// address", {}},
        {"cover_link = \"\"", "cover_link: must be an http:// or https:// address", {}},
        {"cover_link = \"https://a\\tb\"", "cover_link: holds a control character", {}},
        {"publisher = \"a\"\npublisher_typo = \"b\"", "publisher_typo: is not a known key", {}},
    };
    for (const auto& c : cases) {
        // The lines follow name and source at the top level, with no table header between them.
        writeFile(scratch / "gbsetup.toml", "name = \"A\"\nsource = \"program\"\n" + c.lines + "\n");
        PackConfig config;
        std::string error;
        const bool loaded = loadPackConfig((scratch / "gbsetup.toml").string(), "", config, error);
        if (*c.mustMention != '\0') {
            EXPECT_FALSE(loaded) << c.lines;
            EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.lines << ": " << error;
            continue;
        }
        ASSERT_TRUE(loaded) << c.lines << ": " << error;
        // Comparing the whole struct also shows that setting one option leaves the others at their
        // defaults.
        EXPECT_EQ(config.options, c.options) << c.lines;
    }
}

}  // namespace
}  // namespace gbsetup::packer
