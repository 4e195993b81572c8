// The one set of name and path rules that the installer and the packer share.
#include <gtest/gtest.h>

#include "install/zip_names.h"

namespace gbsetup {
namespace {

// One path with the problem expected for it. part is empty where there is no text to point at: for
// None, Empty and EmptyComponent.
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

// Several rows fix which rule wins when more than one is broken. "C:x.exe" is a Drive problem,
// though its colon is also forbidden, while in "x.exe:stream" the colon is only a
// ForbiddenCharacter. A device name is found by what precedes the dot, without its trailing blank:
// "aux .txt" counts as aux, but COM10 and CONSOLE are ordinary names. The part reported is then
// the whole component, not just the device.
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
    // 81 5C is one GBK character, so its second byte is not the backslash refused above.
    EXPECT_EQ(checkComponent("\x81\x5c.lnk").problem, NameProblem::None);
    EXPECT_EQ(checkComponent("").problem, NameProblem::EmptyComponent);
    // The length of 3 keeps the zero byte in the string. Without it the name would stop at "a" and
    // break no rule.
    EXPECT_EQ(checkComponent(std::string("a\0b", 3)).problem, NameProblem::ControlCharacter);
}

TEST(PathParts, GbkCharactersAreNeverCutAtTheirTrailByte) {
    // With true both slashes split the path; with false, as in the next check, only "/" does and
    // "b\c" stays one part.
    EXPECT_EQ(splitPathComponents("a/\x81\x5c\\b", true), (TextList{"a", "\x81\x5c", "b"}));
    EXPECT_EQ(splitPathComponents("a/b\\c", false), (TextList{"a", "b\\c"}));
    EXPECT_EQ(fileNamePart("C:\\dir\\\x81\x5c.exe"), "\x81\x5c.exe");
    EXPECT_EQ(fileNamePart("C:\\\x81\x5c\\app.exe"), "app.exe");
    EXPECT_EQ(fileNamePart("app.exe"), "app.exe");
    // A path that ends in its separator has an empty file name, not the name of its last folder.
    EXPECT_EQ(fileNamePart("C:\\dir\\"), "");
}

}  // namespace
}  // namespace gbsetup
