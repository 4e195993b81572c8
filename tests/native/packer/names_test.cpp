/*
 * Checks the rules for names that go into a package: member names, the software's name, paths
 * relative to the install folder and process names. The checkers return the problem as text, empty
 * for an accepted name, so the tests compare with the empty string and leave the wording open.
 * Member names run through a table of GBK byte strings; the other tests try their names in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "packer/names.h"

namespace gbsetup::packer {
namespace {

struct NameCase {
    const char* name;  // GBK bytes
    bool accepted;
};

class MemberNames : public testing::TestWithParam<NameCase> {};

TEST_P(MemberNames, AcceptsWhatTheInstallerCanCreate) {
    const std::string problem = memberNameProblem(GetParam().name);
    EXPECT_EQ(problem.empty(), GetParam().accepted) << GetParam().name << ": " << problem;
}

// Device names are refused in either case and with an extension (con.txt, Aux.tar.gz), while COM0,
// CONSOLE and LPT10 only resemble them.
INSTANTIATE_TEST_SUITE_P(
    Table, MemberNames,
    testing::Values(NameCase{"app/bin/tool.exe", true}, NameCase{"readme", true},
                    NameCase{"\xca\xbe\xc0\xfd/\xb3\xcc\xd0\xf2.exe", true},  // 示例/程序.exe
                    NameCase{"\x81\x5c.txt", true},                           // 乗: trail byte 0x5C is no separator
                    NameCase{"../evil.exe", false}, NameCase{"app/../../evil", false}, NameCase{"./a", false},
                    NameCase{"a//b", false}, NameCase{"/abs", false}, NameCase{"C:/Windows/x.dll", false},
                    NameCase{"a\\..\\b", false}, NameCase{"file.txt:stream", false}, NameCase{"a/CON", false},
                    NameCase{"con.txt", false}, NameCase{"Aux.tar.gz", false}, NameCase{"COM1", false},
                    NameCase{"lpt9.log", false}, NameCase{"CONIN$", false}, NameCase{"conout$.x", false},
                    NameCase{"COM0", true}, NameCase{"CONSOLE", true}, NameCase{"LPT10", true},
                    NameCase{"trailing.", false}, NameCase{"dir /x", false}, NameCase{"tab\there", false},
                    NameCase{"what?", false}, NameCase{"a*b", false}, NameCase{"a|b", false}, NameCase{"a<b>", false},
                    NameCase{"say\"hi\"", false}, NameCase{"", false}));

TEST(MemberNames, MustFitUnderTheDefaultFolderWithinThePathLimit) {
    // The default folder counts towards the limit: "d/" takes 2 bytes, so longest - 2 letters fill
    // it exactly and one more exceeds it.
    const std::size_t longest = kMaxPathBytes - std::string(kDefaultInstallFolder).size();
    EXPECT_EQ(memberNameProblem("d/" + std::string(longest - 2, 'x')), "");
    EXPECT_NE(memberNameProblem("d/" + std::string(longest - 1, 'x')), "");
}

TEST(SoftwareName, RefusesPathCharactersAndControlCharacters) {
    EXPECT_EQ(softwareNameProblem("\xca\xbe\xc0\xfd Pro 2"), "");
    for (const char* bad : {"", "a/b", "a\\b", "a:b", "a*", "a?", "a\"b", "a<b", "a>b", "a|b", "a\x01", "name."})
        EXPECT_NE(softwareNameProblem(bad), "") << bad;
}

TEST(RelativePath, RefusesWhatLeavesTheInstallFolder) {
    // Both separators are accepted here.
    EXPECT_EQ(relativePathProblem("App\\bin\\app.exe"), "");
    EXPECT_EQ(relativePathProblem("App/app.exe"), "");
    for (const char* bad : {"..\\app.exe", "App\\..\\..\\x.exe", "C:\\x.exe", "\\x.exe", "/x.exe", "App\\\\x", ""})
        EXPECT_NE(relativePathProblem(bad), "") << bad;
}

TEST(ProcessName, RefusesTheListSeparator) {
    EXPECT_EQ(processNameProblem("app.exe"), "");
    // The comma separates names in a list, so one inside a name would read as two processes.
    EXPECT_NE(processNameProblem("a.exe,b.exe"), "");
    EXPECT_NE(processNameProblem(""), "");
}

}  // namespace
}  // namespace gbsetup::packer
