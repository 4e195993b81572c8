// The one set of name and path rules that the installer and the packer share.
#include <gtest/gtest.h>

#include "archive/zip_names.h"

namespace gbsetup {
namespace {

struct RuleCase {
    const char* path;  // GBK bytes
    NameProblem problem;
    const char* part;  // what the check names as the problem's place
};

class RelativePathRules : public testing::TestWithParam<RuleCase> {};

TEST_P(RelativePathRules, NameTheProblemAndItsPlace) {
    const NameCheck check = checkRelativePath(GetParam().path);
    EXPECT_EQ(check.problem, GetParam().problem) << GetParam().path;
    EXPECT_EQ(check.part, GetParam().part) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelativePathRules,
    testing::Values(
        RuleCase{"App\\bin\\app.exe", NameProblem::None, ""}, RuleCase{"App/app.exe", NameProblem::None, ""},
        RuleCase{"\xca\xbe\xc0\xfd\\\x81\x5c.exe", NameProblem::None, ""},  // 示例\乗.exe: 5C is a trail byte
        RuleCase{"a..b\\.hidden", NameProblem::None, ""}, RuleCase{"COM10\\CONSOLE", NameProblem::None, ""},
        RuleCase{"", NameProblem::Empty, ""}, RuleCase{"C:\\x.exe", NameProblem::Drive, "C:"},
        RuleCase{"C:x.exe", NameProblem::Drive, "C:"}, RuleCase{"\\x.exe", NameProblem::LeadingSeparator, "\\"},
        RuleCase{"/x.exe", NameProblem::LeadingSeparator, "/"},
        RuleCase{"\\\\server\\share\\x", NameProblem::LeadingSeparator, "\\"},
        RuleCase{"..\\..\\ProgramData\\x", NameProblem::DotComponent, ".."},
        RuleCase{"App\\..\\..\\x", NameProblem::DotComponent, ".."}, RuleCase{"./x", NameProblem::DotComponent, "."},
        RuleCase{"App\\\\x", NameProblem::EmptyComponent, ""}, RuleCase{"App\\", NameProblem::EmptyComponent, ""},
        RuleCase{"x.exe:stream", NameProblem::ForbiddenCharacter, ":"},
        RuleCase{"a?b", NameProblem::ForbiddenCharacter, "?"}, RuleCase{"a|b", NameProblem::ForbiddenCharacter, "|"},
        RuleCase{"a\tb", NameProblem::ControlCharacter, "\t"}, RuleCase{"a\x7f", NameProblem::ControlCharacter, "\x7f"},
        RuleCase{"dir.\\x", NameProblem::EndsInDotOrBlank, "dir."},
        RuleCase{"x.exe ", NameProblem::EndsInDotOrBlank, "x.exe "},
        RuleCase{"App\\aux .txt", NameProblem::DeviceName, "aux .txt"},
        RuleCase{"lpt1", NameProblem::DeviceName, "lpt1"},
        RuleCase{"conout$.log", NameProblem::DeviceName, "conout$.log"},
        RuleCase{"a\\\x81", NameProblem::InvalidGbk, "\x81"},           // a lead byte without a trail byte
        RuleCase{"\x81\x20x", NameProblem::InvalidGbk, "\x81\x20x"}));  // no GBK trail byte

TEST(ComponentRules, SeparatorsAreForbiddenInsideOneName) {
    EXPECT_EQ(checkComponent("a\\b").problem, NameProblem::ForbiddenCharacter);
    EXPECT_EQ(checkComponent("a/b").problem, NameProblem::ForbiddenCharacter);
    EXPECT_EQ(checkComponent("\x81\x5c.lnk").problem, NameProblem::None);
    EXPECT_EQ(checkComponent("").problem, NameProblem::EmptyComponent);
    EXPECT_EQ(checkComponent(std::string("a\0b", 3)).problem, NameProblem::ControlCharacter);
}

TEST(PathParts, GbkCharactersAreNeverCutAtTheirTrailByte) {
    EXPECT_EQ(splitPathComponents("a/\x81\x5c\\b", true), (TextList{"a", "\x81\x5c", "b"}));
    EXPECT_EQ(splitPathComponents("a/b\\c", false), (TextList{"a", "b\\c"}));
    EXPECT_EQ(fileNamePart("C:\\dir\\\x81\x5c.exe"), "\x81\x5c.exe");
    EXPECT_EQ(fileNamePart("C:\\\x81\x5c\\app.exe"), "app.exe");
    EXPECT_EQ(fileNamePart("app.exe"), "app.exe");
    EXPECT_EQ(fileNamePart("C:\\dir\\"), "");
}

// A path on the system splits at the backslashes of the system's code page: what is a trail byte
// in one code page is a backslash in another.
TEST(PathParts, SystemPathsSplitByTheSystemsCodePage) {
    const struct {
        std::uint32_t codePage;
        const char* path;
        const char* parent;
        const char* name;
    } cases[] = {
        {936, "C:\\\x81\x5C\\a.exe", "C:\\\x81\x5C", "a.exe"},  // 乗
        {936, "C:\\d\\\x81\x5C", "C:\\d", "\x81\x5C"},
        {1252, "C:\\d\\\x81\x5C", "C:\\d\\\x81", ""},
        {1252, "C:\\Jeux\\Caf\xE9\\Foo", "C:\\Jeux\\Caf\xE9", "Foo"},     // GBK would read E9 5C as one
        {932, "C:\\\x95\x5C\\a.exe", "C:\\\x95\x5C", "a.exe"},            // 表 in Shift JIS
        {932, "C:\\\xB1\\a.exe", "C:\\\xB1", "a.exe"},                    // half-width katakana, one byte
        {949, "C:\\\xB0\xA1\\a.exe", "C:\\\xB0\xA1", "a.exe"},            // 가
        {950, "C:\\\xB3\x5C\\a.exe", "C:\\\xB3\x5C", "a.exe"},            // 許 in Big5
        {65001, "C:\\\xE4\xB9\x97\\a.exe", "C:\\\xE4\xB9\x97", "a.exe"},  // 乗 in UTF-8
    };
    for (const auto& c : cases) {
        const LeadBytes rules = LeadBytes::ofCodePage(c.codePage);
        EXPECT_EQ(parentFolder(c.path, rules), c.parent) << c.codePage << " " << c.path;
        EXPECT_EQ(fileNamePart(c.path, rules), c.name) << c.codePage << " " << c.path;
        EXPECT_EQ(endsWithBackslash(c.path, rules), *c.name == '\0') << c.codePage << " " << c.path;
    }
}

// Letters compare without case, but a trail byte that looks like a letter is compared exactly.
TEST(PathParts, SamePathFoldsOnlyLettersOfTheSystemsCodePage) {
    const struct {
        std::uint32_t codePage;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {1252,
         "C:\\\xC9"
         "A\\",
         "c:\\\xC9"
         "a\\",
         true},  // ÉA and Éa
        {936,
         "C:\\\xC9"
         "A\\",
         "c:\\\xC9"
         "a\\",
         false},  // C9 41 and C9 61: two GBK characters
        {932,
         "C:\\\xB1"
         "A",
         "C:\\\xB1"
         "a",
         true},  // half-width katakana, then a letter
        {932,
         "C:\\\x81"
         "A",
         "C:\\\x81"
         "a",
         false},  // a Shift JIS character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(samePath(c.a, c.b, LeadBytes::ofCodePage(c.codePage)), c.same) << c.codePage << " " << c.a;
    }
}

// The installation folder in the record is checked in the system's code page: Café is one
// sound name on 1252, a lone GBK lead byte at its end in GBK.
TEST(ComponentRules, SystemPathsAreCheckedInTheSystemsCodePage) {
    EXPECT_EQ(checkRelativePath("Jeux\\Caf\xE9", LeadBytes::ofCodePage(1252)).problem, NameProblem::None);
    EXPECT_EQ(checkRelativePath("Jeux\\Caf\xE9").problem, NameProblem::InvalidGbk);
    EXPECT_EQ(checkRelativePath("\x81\x5C..", LeadBytes::ofCodePage(1252)).problem, NameProblem::DotComponent);
    EXPECT_EQ(checkRelativePath("\x81\x5C..").problem, NameProblem::EndsInDotOrBlank) << "乗.. in GBK";
    EXPECT_EQ(checkRelativePath("\xB1\\..\\x", LeadBytes::ofCodePage(932)).problem, NameProblem::DotComponent);
    // No forbidden character hides behind a lead byte: only 0x40..0xFE ends a character.
    EXPECT_EQ(checkRelativePath("a\x81:b", LeadBytes::ofCodePage(932)).problem, NameProblem::InvalidGbk);
    EXPECT_EQ(checkRelativePath("a\x81\x7C", LeadBytes::ofCodePage(932)).problem, NameProblem::None) << "ー|";
}

// Names as the installer reads them: "." components and doubled separators, which other
// archivers write, name nothing and go; everything else is kept for the checks.
TEST(MemberNames, NormalizedAsWindowsReadsThem) {
    const struct {
        const char* name;
        const char* normalized;
    } cases[] = {
        {"./a.txt", "a.txt"},
        {"a//b.txt", "a/b.txt"},
        {"a/./b", "a/b"},
        {".//./a", "a"},
        {"a\\\\.\\b", "a\\b"},
        {"dir/", "dir/"},
        {"dir//", "dir/"},
        {"./dir/", "dir/"},
        {"\x81\x5C/./\x81\x5C", "\x81\x5C/\x81\x5C"},  // 乗/./乗: its 0x5C is no separator
        {"a.txt", "a.txt"},
        {".hidden", ".hidden"},
        {"./", ""},
        {".", ""},
        {"./../a", "../a"},
        {"a/.//../b", "a/../b"},
        {"/a", "/a"},
        {"//a", "//a"},
        {"\\a", "\\a"},
        {"./C:/a", "C:/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizedMemberName(c.name), c.normalized) << c.name;
}

TEST(MemberNames, SafeNamesStayInsideTheDestination) {
    struct Case {
        const char* name;
        bool safe;
    };
    const Case cases[] = {
        {"a.txt", true},
        {"dir/", true},
        {"dir/sub/a.txt", true},
        {"dir\\sub\\a.txt", true},
        {".hidden", true},
        {"a..b", true},
        {"CONSOLE.txt", true},
        {"COM10", true},
        {"\xD6\xD0\xCE\xC4/\xCE\xC4.txt", true},  // 中文/文.txt
        {"\x81\x5C", true},                       // 乗: its trail byte 0x5C is no separator
        {"\x81\x7C.txt", true},                   // trail byte 0x7C is no "|"
        {"", false},
        {"/", false},
        {"..", false},
        {".", false},
        {"../a", false},
        {"a/../../b", false},
        {"a\\..\\..\\b", false},
        {"a/./b", true},  // read as a/b
        {"a//b", true},
        {"dir//", true},
        {"./a", true},
        {"./", false},
        {"./../a", false},
        {"/etc/passwd", false},
        {"\\windows\\a", false},
        {"C:\\a", false},
        {"C:a", false},
        {"\\\\server\\share\\a", false},
        {"\\\\?\\C:\\a", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"a.txt:stream", false},
        {"CON", false},
        {"con.txt", false},
        {"dir/Nul", false},
        {"aux .txt", false},
        {"PRN", false},
        {"CONIN$", false},
        {"conout$.log", false},
        {"COM1", false},
        {"lpt9.doc", false},
        {"name.", false},
        {"name ", false},
        {"dir./a", false},
        {"a\tb", false},
        {"a?b", false},
        {"a*b", false},
        {"a|b", false},
        {"a<b", false},
        {"a\"b", false},
        {"\x81", false},       // lead byte without a trail byte
        {"\x81\x20x", false},  // not a GBK trail byte
        {"\xFF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSafeMemberName(normalizedMemberName(c.name)), c.safe) << c.name;
    EXPECT_FALSE(isSafeMemberName(std::string("a\0b", 3)));
}

TEST(MemberNames, DestinationPathJoinsWithOneBackslash) {
    struct Case {
        const char* folder;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"C:\\App", "dir/a.txt", "C:\\App\\dir\\a.txt"},
        {"C:\\App\\", "a", "C:\\App\\a"},
        {"C:\\\x81\x5C", "a", "C:\\\x81\x5C\\a"},  // the folder ends in 乗, not in a backslash
        {"C:\\App", "\x81\x5C/b", "C:\\App\\\x81\x5C\\b"},
    };
    for (const Case& c : cases) EXPECT_EQ(memberDestinationPath(c.folder, c.name), c.path) << c.path;
    EXPECT_EQ(parentFolder("C:\\a\\\x81\x5C"
                           "b"),
              "C:\\a");
    EXPECT_TRUE(isAbsoluteFolder("C:\\a"));
    EXPECT_TRUE(isAbsoluteFolder("\\\\server\\a"));
    EXPECT_TRUE(isAbsoluteFolder("/tmp"));
    EXPECT_FALSE(isAbsoluteFolder("rel\\a"));
}

}  // namespace
}  // namespace gbsetup
