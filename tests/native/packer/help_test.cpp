// The help a user gets from the gbsetup program itself.
#include <gtest/gtest.h>

#include "packer/config_keys.h"
#include "support/commands_posix.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;

// Runs the packer program with `arguments` (each a plain word).
CommandResult runPacker(const TempFolder& dir, const std::string& arguments) {
    // The quotes keep a program path with blanks in one piece, while `arguments` stays unquoted so
    // that the shell splits it: "help pack" arrives as two arguments, and "" as none.
    return shellOutput(std::string("'") + GBSETUP_PACKER_PROGRAM + "' " + arguments, dir.path());
}

TEST(Help, OverviewNamesEveryCommand) {
    TempFolder dir;
    for (const char* asked : {"help", "--help", "-h"}) {
        const CommandResult r = runPacker(dir, asked);
        EXPECT_EQ(r.exitCode, 0) << asked;
        for (const char* command : {"init [FOLDER]", "pack --config", "inspect SETUP.exe", "verify SETUP.exe",
                                    "extract SETUP.exe DIR", "help [COMMAND]", "--version"})
            EXPECT_NE(r.out.find(command), std::string::npos) << asked << " lacks " << command << ":\n" << r.out;
    }
    // Running without a command is a usage error: the commands go to stderr with exit code 2,
    // where help that was asked for goes to stdout with 0.
    const CommandResult bare = runPacker(dir, "");
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_NE(bare.err.find("help [COMMAND]"), std::string::npos) << bare.err;
}

TEST(Help, EachCommandListsItsOptionsBothWays) {
    // The mentions are plain substrings of the help text. The two blanks in "--json  " make it
    // match the option's own entry, since the usage line has a bracket there, "[--json]".
    struct Case {
        const char* command;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"init", {"usage: gbsetup init [FOLDER]", "gbsetup.toml", "never overwritten"}},
        {"pack",
         {"usage: gbsetup pack", "--config", "--out", "--stub", "../share/gbsetup/", "--source", "--compression",
          "deflate|lzma", "--keep-file-times", "--no-exe-icon", "SOURCE_DATE_EPOCH"}},
        {"inspect", {"usage: gbsetup inspect SETUP.exe [--json]", "--json  "}},
        {"verify", {"usage: gbsetup verify SETUP.exe", "CRC", "Exit code 0"}},
        {"extract", {"usage: gbsetup extract SETUP.exe DIR", "file times"}},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const CommandResult viaHelp = runPacker(dir, std::string("help ") + c.command);
        const CommandResult viaOption = runPacker(dir, std::string(c.command) + " --help");
        EXPECT_EQ(viaHelp.exitCode, 0) << viaHelp.err;
        EXPECT_EQ(viaOption.exitCode, 0) << viaOption.err;
        // As both outputs must be equal, the mentions are looked up in one of them only.
        EXPECT_EQ(viaHelp.out, viaOption.out);
        for (const std::string& mention : c.mentions)
            EXPECT_NE(viaHelp.out.find(mention), std::string::npos) << "lacks " << mention << ":\n" << viaHelp.out;
    }
}

TEST(Help, OverviewListsEveryConfigKeyWithItsDefault) {
    TempFolder dir;
    const CommandResult r = runPacker(dir, "help");
    ASSERT_EQ(r.exitCode, 0);
    for (const ConfigKey& key : kConfigKeys) {
        // The blanks around the name tie the match to the head of an entry: "licence_text" does
        // not match the line of "licence_text_file". `line` is the position of the line break
        // before the entry.
        const std::size_t line = r.out.find(std::string("\n  ") + key.name + " ");
        ASSERT_NE(line, std::string::npos) << "lacks " << key.name << ":\n" << r.out;
        // The key's entry, its wrapped lines joined again.
        std::string shown;
        // The first line is taken whole; each further line belongs to the entry only if it starts
        // with 24 blanks, which are cut off. A line shorter than that compares unequal and ends
        // the loop, so substr(24) stays within the text.
        for (std::size_t start = line + 1, end; start < r.out.size(); start = end + 1) {
            end = r.out.find('\n', start);
            const std::string text = r.out.substr(start, end - start);
            if (!shown.empty() && text.compare(0, 24, std::string(24, ' ')) != 0) break;
            shown += shown.empty() ? text : " " + text.substr(24);
        }
        EXPECT_NE(shown.find(keyTypeName(key.type)), std::string::npos) << shown;
        // A key without a default is checked for its type alone.
        if (key.defaultValue)
            EXPECT_NE(shown.find("default " + tomlValue(key, key.defaultValue, "NAME")), std::string::npos) << shown;
    }
    // A usage error shows the commands alone.
    EXPECT_EQ(runPacker(dir, "").err.find("shortcut.target"), std::string::npos);
}

TEST(Help, UnknownCommandIsAUsageError) {
    TempFolder dir;
    for (const char* asked : {"help frobnicate", "frobnicate", "help pack verify"}) {
        const CommandResult r = runPacker(dir, asked);
        EXPECT_EQ(r.exitCode, 2) << asked;
        // Scripts that read stdout get nothing from a mistyped command; the usage goes to stderr.
        EXPECT_EQ(r.out, "") << asked;
        EXPECT_NE(r.err.find("usage: gbsetup"), std::string::npos) << asked << ": " << r.err;
    }
}

}  // namespace
}  // namespace gbsetup::packer
