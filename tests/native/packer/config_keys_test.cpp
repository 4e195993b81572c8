/*
 * Holds three accounts of the config keys against each other: the kConfigKeys table, the README's
 * table, and what loadPackConfig accepts. The README is parsed into rows that are struck off as
 * keys match them, so that a key or a row on one side only is reported. The reader is tested by
 * writing small TOML files and comparing whole error messages. The last tests check the TOML text
 * made for strings and default values, which the README comparison relies on too.
 */
#include "packer/config_keys.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "packer/config.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

struct Row {
    std::string type, defaultValue;
};

// The README's table of config keys: key -> type and default, as the cells read.
std::map<std::string, Row> readmeKeys(std::string& problem) {
    // The source folder comes from the environment, so the test does not depend on the directory
    // it is run from.
    const char* source = std::getenv("GBSETUP_SOURCE_DIR");
    if (!source) {
        problem = "GBSETUP_SOURCE_DIR is not set";
        return {};
    }
    std::istringstream lines(readFile(fs::path(source) / "README.md"));
    std::map<std::string, Row> rows;
    std::string line;
    bool inTable = false;
    // The default's cell takes a backslash together with the character after it, so an escaped
    // pipe as in `a\|b` does not end the cell. The meaning is matched but not captured.
    const std::regex row(R"(^\| `([a-z_.]+)` \| ([^|]+) \| ((?:[^|\\]|\\.)+) \| .*\|$)");
    while (std::getline(lines, line)) {
        if (line == "| key | type | default | meaning |") {
            if (inTable || !rows.empty()) problem = "the README has two tables of config keys";
            inTable = true;
            continue;
        }
        // Skips what comes before the header, and the dashed line beneath it.
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        // The first line that does not start with a pipe ends the table.
        if (line.empty() || line[0] != '|') break;
        std::smatch m;
        if (!std::regex_match(line, m, row)) {
            problem = "a row that is not `key` | type | default | meaning: " + line;
            break;
        }
        // emplace keeps the row already there and returns false in `second`, which is how a
        // repeated key is noticed.
        if (!rows.emplace(m[1], Row{m[2], m[3]}).second) problem = "two rows for " + std::string(m[1]);
    }
    if (!inTable) problem = "no table with the header | key | type | default | meaning |";
    return rows;
}

// How the README writes the default of `key`.
std::string readmeDefault(const ConfigKey& key) {
    // Tested first, so that a required key without a default reads "required" and not "none".
    if (key.required) return "required";
    if (!key.defaultValue) return "none";
    // Giving "NAME" as the software's name replaces the placeholder with itself, so the README
    // shows it unfilled.
    return "`" + tomlValue(key, key.defaultValue, "NAME") + "`";
}

TEST(ConfigKeys, TheReadmeTableListsEveryKeyWithItsTypeAndDefault) {
    std::string problem;
    std::map<std::string, Row> readme = readmeKeys(problem);
    // Stops here on a problem, since a table read only in part would report keys as lacking that
    // are there.
    ASSERT_EQ(problem, "");
    for (const ConfigKey& key : kConfigKeys) {
        SCOPED_TRACE(key.name);
        const auto row = readme.find(key.name);
        if (row == readme.end()) {
            ADD_FAILURE() << "the README lacks the key " << key.name;
            continue;
        }
        EXPECT_EQ(row->second.type, keyTypeName(key.type));
        EXPECT_EQ(row->second.defaultValue, readmeDefault(key));
        // What is left in the map after the loop are rows that match no key.
        readme.erase(row);
    }
    for (const auto& [name, row] : readme) ADD_FAILURE() << "the README lists " << name << ", which is no key";
}

class KeyReadingTest : public ::testing::Test {
protected:
    // The source named by these configs must exist, or its absence could be reported in place of
    // the fault under test.
    void SetUp() override { fs::create_directories(dir / "x"); }
    // The error of loading `toml`, empty when it loads.
    std::string error(const std::string& toml) {
        writeFile(dir / "gbsetup.toml", toml);
        std::string why;
        PackConfig config;
        return loadPackConfig((dir / "gbsetup.toml").string(), "", config, why) ? "" : why;
    }
    TempFolder dir;
};

// Each key of the table is read, with its type: a key the table names but the reader skips
// would be accepted whatever its value.
TEST_F(KeyReadingTest, AValueOfAnotherTypeIsRefusedForEveryKey) {
    const std::string file = (dir / "gbsetup.toml").string();
    for (const ConfigKey& key : kConfigKeys) {
        SCOPED_TRACE(key.name);
        // A number for a string key, a string for a boolean one, and a string for the remaining
        // type.
        const std::string wrong = key.type == KeyType::String    ? "1"
                                  : key.type == KeyType::Boolean ? "\"yes\""
                                                                 : "\"x\"";
        std::string toml;
        // Leaves out the required line for the key under test, since TOML refuses a key given
        // twice. The space after the name makes the whole key match and not just its beginning.
        for (const char* required : {"name = \"A\"\n", "source = \"x\"\n"})
            if (std::string(required).rfind(std::string(key.name) + " ", 0) != 0) toml += required;
        // The table's header comes after the required lines: in TOML, keys below a header belong
        // to that table, and name and source must stay at the top level.
        toml += keyTable(key).empty() ? "" : "[" + keyTable(key) + "]\n";
        toml += keyShortName(key) + " = " + wrong + "\n";
        EXPECT_EQ(error(toml), file + ": " + key.name + ": " + wrongType(key));
    }
}

TEST_F(KeyReadingTest, ATableOfKeysMustBeATableOfItsOwnKeys) {
    const std::string file = (dir / "gbsetup.toml").string();
    EXPECT_EQ(error("name = \"A\"\nsource = \"x\"\nshortcut = \"A.exe\"\n"),
              file + ": shortcut: must be a table with target, name and description");
    EXPECT_EQ(error("name = \"A\"\nsource = \"x\"\n[shortcut]\nsource = \"x\"\n"),
              file + ": shortcut.source: is not a known key");
    EXPECT_EQ(error("name = \"A\"\nsource = \"x\"\ntarget = \"A.exe\"\n"), file + ": target: is not a known key");
    // The control: the same key is accepted inside its own table. The single quotes keep the
    // backslash as it is.
    EXPECT_EQ(error("name = \"A\"\nsource = \"x\"\n[shortcut]\ntarget = 'A\\A.exe'\n"), "");
}

TEST(ConfigKeys, TomlStringsReadBackAsWritten) {
    for (const std::string text : {"plain", "许可协议", "Bob's App", "a\\b", "Bob's App\\Bob's App.exe", "say \"hi\"",
                                   "tab\there", "line\nbreak", "bell\x07", "'\"\\", "NAME - 桌面快捷图标", ""}) {
        SCOPED_TRACE(text);
        const std::string toml = "key = " + tomlString(text) + "\n";
        try {
            const toml::table table = toml::parse(toml);
            EXPECT_EQ(table["key"].value<std::string>(), text) << toml;
        } catch (const toml::parse_error& e) {
            // Catching the parse error lets the remaining texts be tried.
            ADD_FAILURE() << toml << e.description();
        }
    }
}

TEST(ConfigKeys, NameIsReplacedWhereverItStandsAndOnlyThere) {
    const ConfigKey& description = configKey("shortcut.description");
    // The new name contains the placeholder itself. A replacement that went over its own output
    // again would give more than "NAMES - NAMES".
    EXPECT_EQ(tomlValue(description, "NAME - NAME", "NAMES"), "\"NAMES - NAMES\"");
    EXPECT_EQ(tomlValue(configKey("shortcut.target"), "NAME\\NAME.exe", "工具"), "'工具\\工具.exe'");
    // A list is written as it stands, without quotes around it.
    EXPECT_EQ(tomlValue(configKey("processes_to_end"), "[]", "NAME1"), "[]");
    EXPECT_THROW(configKey("no_such_key"), std::logic_error);
}

}  // namespace
}  // namespace gbsetup::packer
