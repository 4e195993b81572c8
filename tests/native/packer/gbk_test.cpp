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

TEST(Gbk, RefusesInvalidUtf8) {
    std::string gbk, error;
    for (const char* bad : {"\xff", "\xe5\xae", "\xc0\xaf", "\xed\xa0\x80"}) {
        EXPECT_FALSE(utf8ToGbk(bad, gbk, error)) << bad;
        EXPECT_NE(error.find("UTF-8"), std::string::npos);
    }
}

TEST(Gbk, ShowsBytesThatAreNotGbkEscaped) {
    EXPECT_EQ(gbkToUtf8("a\xff" "b"), "a\\xFFb");
    EXPECT_EQ(gbkToUtf8("\xb0"), "\\xB0");
}

TEST(LineBreaks, BecomeCrLf) {
    EXPECT_EQ(normaliseLineBreaks("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(normaliseLineBreaks("\n\n"), "\r\n\r\n");
    EXPECT_EQ(normaliseLineBreaks("\r\n\r"), "\r\n\r\n");
}

}  // namespace
}  // namespace gbsetup::packer
