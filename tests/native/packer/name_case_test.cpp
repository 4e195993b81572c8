// Which GBK file names Windows takes for one: windowsNameKey against the C library's own
// upper-case mapping, over every character GBK holds.
#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <map>

#include "packer/gbk.h"
#include "support/gbk_posix.h"

namespace gbsetup::packer {
namespace {

using gbsetup::testing::gbk;

// The character of one GBK code, or 0 when GBK has none.
char32_t characterOf(const std::string& code) {
    try {
        const std::string utf32 = gbsetup::testing::convert(code, "UTF-32LE", "GBK");
        if (utf32.size() != 4) return 0;
        return static_cast<unsigned char>(utf32[0]) | static_cast<unsigned char>(utf32[1]) << 8 |
               static_cast<unsigned char>(utf32[2]) << 16;
    } catch (const std::runtime_error&) {
        return 0;
    }
}

TEST(WindowsNameKey, FoldsExactlyTheCasePairsGbkHolds) {
    const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    ASSERT_NE(unicode, static_cast<locale_t>(nullptr));
    std::vector<std::string> codes;
    for (int c = 0x20; c < 0x7F; ++c) codes.emplace_back(1, static_cast<char>(c));
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            if (trail != 0x7F) codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    // Two characters share a key exactly when they share an upper-case letter.
    std::map<std::string, char32_t> upperOfKey;
    std::map<char32_t, std::string> keyOfUpper;
    int folded = 0;
    for (const std::string& code : codes) {
        const char32_t character = characterOf(code);
        if (character == 0) continue;
        const char32_t upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(character), unicode));
        const std::string key = windowsNameKey(code);
        if (key != code) ++folded;
        const auto [k, newKey] = upperOfKey.emplace(key, upper);
        EXPECT_EQ(k->second, upper) << std::hex << "U+" << static_cast<unsigned>(character);
        const auto [u, newUpper] = keyOfUpper.emplace(upper, key);
        EXPECT_EQ(u->second, key) << std::hex << "U+" << static_cast<unsigned>(character);
    }
    freelocale(unicode);
    EXPECT_EQ(folded, 26 + 24 + 33 + 10 + 26);  // Latin, Greek, Cyrillic, Roman numerals, full-width Latin
}

TEST(WindowsNameKey, FoldsWholeNamesCharacterByCharacter) {
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"Setup/ReadMe.TXT", "setup/readme.txt", true},
        {gbk("示例/Ωmega"), gbk("示例/ωMEGA"), true},
        {gbk("Ⅳ章 ЁЖ ＡＢ"), gbk("ⅳ章 ёж ａｂ"), true},
        {"\x81\x41", "\x81\x61", false},  // 丄 and 乤: trail bytes "A" and "a" are no letters
        {"\x81\x41.txt", "\x81\x61.TXT", false},
        {gbk("東a"), gbk("東A"), true},  // 東 ends in 0x7C; the letter after it still folds
        {"a.txt", "a.txt ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(windowsNameKey(c.a) == windowsNameKey(c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace gbsetup::packer
