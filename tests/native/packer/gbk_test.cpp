#include <gtest/gtest.h>

#include "packer/config.h"
#include "packer/gbk.h"

namespace gbsetup::packer {
namespace {

TEST(Gbk, ConvertsChineseTextToGbkBytes) {
    std::string gbk, error;
    ASSERT_TRUE(utf8ToGbk("接 受", gbk, error)) << error;
    EXPECT_EQ(gbk, "\xbd\xd3\x20\xca\xdc");
    ASSERT_TRUE(utf8ToGbk("乗", gbk, error));
    EXPECT_EQ(gbk, "\x81\x5c");
    EXPECT_EQ(gbkToUtf8("\xbd\xd3\x20\xca\xdc"), "接 受");
}

TEST(Gbk, QuotesTheCharacterGbkCannotHold) {
    std::string gbk = "unchanged", error;
    EXPECT_FALSE(utf8ToGbk("安装 😀 程序", gbk, error));
    EXPECT_NE(error.find("\"😀\""), std::string::npos) << error;
    EXPECT_NE(error.find("U+1F600"), std::string::npos) << error;
    EXPECT_EQ(gbk, "unchanged");
}

// Both builds hold what code page 936 and glibc's GBK map alike: the euro sign, not the
// private-use characters that only code page 936 maps.
TEST(Gbk, TakesTheEuroSignAsSingleByte80) {
    std::string gbk, error;
    ASSERT_TRUE(utf8ToGbk("5 €", gbk, error)) << error;
    EXPECT_EQ(gbk, "5 \x80");
    EXPECT_EQ(gbkToUtf8("5 \x80"), "5 €");
}

TEST(Gbk, RefusesPrivateUseCharacters) {
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"\xee\x80\x80", "(U+E000)"},   {"安装\xef\xa3\xbf", "(U+F8FF)"},
        {"\xef\xa3\xb5", "(U+F8F5)"},    // 0xFF in code page 936
        {"😀\xee\x80\x80", "(U+1F600)"},  // the first character GBK cannot hold is quoted
        {"\xee\x80\x80😀", "(U+E000)"},
    };
    for (const auto& c : cases) {
        std::string gbk, error;
        EXPECT_FALSE(utf8ToGbk(c.text, gbk, error)) << c.text;
        EXPECT_NE(error.find(c.quoted), std::string::npos) << error;
    }
    std::string gbk, error;
    EXPECT_TRUE(utf8ToGbk("\xef\xa4\xac", gbk, error)) << error;  // U+F92C, just past the range, is GBK
}

TEST(Gbk, ShowsCodesOfTheUserDefinedAreasEscaped) {
    // Code page 936 reads these as private-use characters.
    EXPECT_EQ(gbkToUtf8("\xaa\xa1"), "\\xAA\\xA1");
    EXPECT_EQ(gbkToUtf8("a\xfe\xa0 "), "a\\xFE\\xA0 ");
}

TEST(Gbk, RefusesInvalidUtf8) {
    std::string gbk, error;
    for (const char* bad : {"\xff", "\xe5\xae", "\xc0\xaf", "\xed\xa0\x80"}) {
        EXPECT_FALSE(utf8ToGbk(bad, gbk, error)) << bad;
        EXPECT_NE(error.find("UTF-8"), std::string::npos);
    }
}

TEST(Gbk, ShowsBytesThatAreNotGbkEscaped) {
    EXPECT_EQ(gbkToUtf8("a\xff"
                        "b"),
              "a\\xFFb");
    EXPECT_EQ(gbkToUtf8("\xb0"), "\\xB0");
}

TEST(LineBreaks, BecomeCrLf) {
    EXPECT_EQ(normaliseLineBreaks("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(normaliseLineBreaks("\n\n"), "\r\n\r\n");
    EXPECT_EQ(normaliseLineBreaks("\r\n\r"), "\r\n\r\n");
}

}  // namespace
}  // namespace gbsetup::packer

namespace gbsetup::packer {
namespace {

TEST(TerminalText, ShowsControlCharactersAndStrayBytesEscaped) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain 示例 €", "plain 示例 €"},
        {"a\x1b[2Jb", "a\\x1B[2Jb"},                   // ESC: an escape sequence would reach the terminal
        {"t\x1b]0;title\x07", "t\\x1B]0;title\\x07"},  // a window-title sequence ending in BEL
        {"line\r\nnext\tx", "line\\x0D\\x0Anext\\x09x"},
        {"del\x7f", "del\\x7F"},
        {"csi\xc2\x9b"
         "31m",
         "csi\\xC2\\x9B31m"},                // U+009B, the 8-bit CSI
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},    // U+00A0 is printable
        {"bad\xff\xc3(", "bad\\xFF\\xC3("},  // bytes that are not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControls(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace gbsetup::packer
