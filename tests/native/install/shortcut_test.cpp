#include "install/shortcut.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/gbk_posix.h"

namespace gbsetup {
namespace {

struct ShortcutCase {
    const char* desktopShortcut;
    const char* linkPath;
    const char* targetPath;
    const char* description;  // UTF-8
};

class ShortcutItems : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutItems, MissingOrEmptyItemsTakeDefaults) {
    const ShortcutCase& c = GetParam();
    ShortcutPlan plan;
    ASSERT_TRUE(planShortcut(c.desktopShortcut, "Foo", "C:\\Apps\\", "D:\\Desk\\", plan));
    EXPECT_EQ(plan.linkPath, c.linkPath);
    EXPECT_EQ(plan.targetPath, c.targetPath);
    EXPECT_EQ(testing::utf8(plan.description), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutItems,
    ::testing::Values(ShortcutCase{"", "D:\\Desk\\Foo.lnk", "C:\\Apps\\Foo\\Foo.exe", "Foo - 桌面快捷图标"},
                      ShortcutCase{"bin\\app.exe", "D:\\Desk\\Foo.lnk", "C:\\Apps\\bin\\app.exe", "Foo - 桌面快捷图标"},
                      ShortcutCase{"|Bar", "D:\\Desk\\Bar.lnk", "C:\\Apps\\Foo\\Foo.exe", "Foo - 桌面快捷图标"},
                      ShortcutCase{"a.exe|B|Say", "D:\\Desk\\B.lnk", "C:\\Apps\\a.exe", "Say"},
                      ShortcutCase{"a.exe|B|Say|Extra|More", "D:\\Desk\\B.lnk", "C:\\Apps\\a.exe", "Say"},
                      ShortcutCase{"a.exe||Say", "D:\\Desk\\Foo.lnk", "C:\\Apps\\a.exe", "Say"},
                      ShortcutCase{"||", "D:\\Desk\\Foo.lnk", "C:\\Apps\\Foo\\Foo.exe", "Foo - 桌面快捷图标"},
                      ShortcutCase{"a.exe|B|", "D:\\Desk\\B.lnk", "C:\\Apps\\a.exe", "Foo - 桌面快捷图标"}));

TEST(Shortcut, GbkNamesAndDesktopWithoutBackslash) {
    const Text name = testing::gbk("软件");
    ShortcutPlan plan;
    ASSERT_TRUE(planShortcut("", name, "C:\\Apps\\", "D:\\Desk", plan));
    EXPECT_EQ(testing::utf8(plan.linkPath), "D:\\Desk\\软件.lnk");
    EXPECT_EQ(testing::utf8(plan.targetPath), "C:\\Apps\\软件\\软件.exe");
    EXPECT_EQ(plan.description, testing::gbk("软件 - 桌面快捷图标"));
}

TEST(Shortcut, UnknownDesktopFolderPlansNoShortcut) {
    ShortcutPlan plan;
    EXPECT_FALSE(planShortcut("", "Foo", "C:\\Apps\\", "", plan));
}

// The package names the shortcut file and its target: a name that is not one file name in
// the desktop folder, or a target outside the target folder, gives no shortcut at all.
TEST(Shortcut, NamesThatLeaveTheirFolderGiveNoShortcut) {
    for (const char* desktopShortcut : {
             "a.exe|..\\..\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\x",
             "a.exe|sub\\x",
             "a.exe|sub/x",
             "a.exe|C:x",
             "a.exe|CON",
             "a.exe|x?",
             "a.exe|x\t",
             "a.exe|\x81",
             "..\\..\\Windows\\System32\\cmd.exe|Foo",
             "C:\\Windows\\notepad.exe|Foo",
             "\\x.exe|Foo",
             "/x.exe|Foo",
             "\\\\server\\share\\x.exe|Foo",
             "App\\.\\x.exe|Foo",
             "App\\\\x.exe|Foo",
             "x.exe:s|Foo",
         }) {
        ShortcutPlan plan;
        EXPECT_FALSE(planShortcut(desktopShortcut, "Foo", "C:\\Apps\\", "D:\\Desk\\", plan))
            << desktopShortcut << " gave " << plan.linkPath << " -> " << plan.targetPath;
    }
    // The defaults come from the software name, which the package gives as well.
    ShortcutPlan plan;
    EXPECT_FALSE(planShortcut("", "..", "C:\\Apps\\", "D:\\Desk\\", plan));
    EXPECT_FALSE(planShortcut("a.exe", "..\\x", "C:\\Apps\\", "D:\\Desk\\", plan));
}

TEST(Shortcut, DotsAndBlanksInsideTheNameStayInTheDesktopFolder) {
    // "..", "a." and an empty name become "...lnk", "a..lnk" and ".lnk": file names in the folder.
    for (const auto& [name, linkPath] : {std::pair<const char*, const char*>{"..", "D:\\Desk\\...lnk"},
                                         {"a.", "D:\\Desk\\a..lnk"},
                                         {"My App 2", "D:\\Desk\\My App 2.lnk"}}) {
        ShortcutPlan plan;
        ASSERT_TRUE(planShortcut(std::string("a.exe|") + name, "Foo", "C:\\Apps\\", "D:\\Desk\\", plan)) << name;
        EXPECT_EQ(plan.linkPath, linkPath);
    }
    ShortcutPlan plan;
    ASSERT_TRUE(planShortcut("a.exe", "", "C:\\Apps\\", "D:\\Desk\\", plan));
    EXPECT_EQ(plan.linkPath, "D:\\Desk\\.lnk");
}

// The last character decides, in the system's code page: a second byte 0x5C is no backslash.
TEST(Shortcut, TrailingBackslashIsTheLastCharacterOfTheSystemsCodePage) {
    const struct {
        std::uint32_t codePage;
        const char* folder;
        const char* withBackslash;
    } cases[] = {
        {936, "C:\\Apps", "C:\\Apps\\"},
        {936, "C:\\Apps\\", "C:\\Apps\\"},
        {936, "", "\\"},
        {936, "C:\\\x81\x5C", "C:\\\x81\x5C\\"},               // 乗
        {1252, "C:\\\x81\x5C", "C:\\\x81\x5C"},                // two characters, the last a backslash
        {1252, "C:\\Jeux\\Caf\xE9\\", "C:\\Jeux\\Caf\xE9\\"},  // Café\ (GBK would read E9 5C as one)
        {932, "C:\\\x95\x5C", "C:\\\x95\x5C\\"},               // 表 in Shift JIS
        {932, "C:\\\xB1\\", "C:\\\xB1\\"},                     // a half-width katakana, then a backslash
        {949, "C:\\\xB0\xA1\\", "C:\\\xB0\xA1\\"},             // 가
        {950, "C:\\\xB3\x5C", "C:\\\xB3\x5C\\"},               // 許 in Big5
        {65001, "C:\\\xE4\xB9\x97", "C:\\\xE4\xB9\x97\\"},     // 乗 in UTF-8: no lead bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withTrailingBackslash(c.folder, LeadBytes::ofCodePage(c.codePage)), c.withBackslash)
            << c.codePage << " " << c.folder;
    }
}

}  // namespace
}  // namespace gbsetup
