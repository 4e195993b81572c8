/*
 * Pins down the helpers that convert, cut, search, split and join byte strings. Positions count
 * from 1 and a failed search gives -1. Text searches and splitting step over double-byte
 * characters as units, while findBytes compares plain bytes, NUL included.
 */
#include "package/text.h"

#include <gtest/gtest.h>

namespace gbsetup {
namespace {

// Takes int so that a braced list can mix characters and values such as 0xff without a narrowing
// error; each value is then cut to one byte.
ByteBuffer bytes(std::initializer_list<int> values) {
    ByteBuffer b;
    for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

const Text kTrailBackslash = "\x81\x5c";  // a double-byte character whose second byte is "\"
const Text kTrailBar = "\x81\x7c";        // a double-byte character whose second byte is "|"

TEST(BytesToText, StopsAtFirstNul) {
    EXPECT_EQ(bytesToText(bytes({'a', 'b', 0, 'c', 'd'})), "ab");
    EXPECT_EQ(bytesToText(bytes({0, 'a'})), "");
    EXPECT_EQ(bytesToText(ByteBuffer()), "");
    EXPECT_EQ(bytesToText(textToBytes("abc")), "abc");
    EXPECT_TRUE(textToBytes("").empty());
}

TEST(NumberToText, DecimalWithSign) {
    EXPECT_EQ(numberToText(-3), "-3");
    EXPECT_EQ(numberToText(0), "0");
    EXPECT_EQ(numberToText(2147483647), "2147483647");
    // Written as a subtraction because 2147483648 does not fit in an int before the minus sign is
    // applied.
    EXPECT_EQ(numberToText(-2147483647 - 1), "-2147483648");
}

// The result is computed while the table is built, so the loop only compares, and name tells which
// row failed.
struct CutCase {
    const char* name;
    Text result;
    Text expected;
};

// midText counts from 1, so start 3 in "abcdef" gives "cdef". Start 0 gives nothing, unlike
// midBytes, which moves it up to the first byte.
TEST(TextCuts, ClampAtBothEnds) {
    const CutCase cases[] = {
        {"right beyond length", rightText("abc", 10), "abc"}, {"right zero", rightText("abc", 0), ""},
        {"right negative", rightText("abc", -1), ""},         {"right two", rightText("abc", 2), "bc"},
        {"left beyond length", leftText("abc", 10), "abc"},   {"left zero", leftText("abc", 0), ""},
        {"left negative", leftText("abc", -5), ""},           {"mid long count", midText("abcdef", 3, 10), "cdef"},
        {"mid from zero", midText("abcdef", 0, 2), ""},       {"mid past end", midText("abcdef", 7, 1), ""},
        {"mid last byte", midText("abcdef", 6, 1), "f"},      {"mid zero count", midText("abcdef", 2, 0), ""},
    };
    for (const CutCase& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// A start below 1 becomes 1 without shortening the count: start -7 with count 2 still gives two
// bytes. A start past the end or a negative count gives an empty buffer.
TEST(MidBytes, ClampsStartAndCount) {
    const ByteBuffer six = bytes({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(bytesEquals(midBytes(six, 0, 2), bytes({1, 2})));
    EXPECT_TRUE(bytesEquals(midBytes(six, -7, 2), bytes({1, 2})));
    EXPECT_TRUE(midBytes(six, 7, 2).empty());
    EXPECT_TRUE(midBytes(six, 2, -1).empty());
    EXPECT_TRUE(bytesEquals(midBytes(six, 5, 100), bytes({5, 6})));
    EXPECT_TRUE(bytesEquals(midBytes(six, 1, 6), six));
}

TEST(FindBytes, StartsAndPositions) {
    const ByteBuffer hay = textToBytes("abcabc");
    const ByteBuffer bc = textToBytes("bc");
    EXPECT_EQ(findBytes(hay, bc), 2);
    EXPECT_EQ(findBytes(hay, bc, 0), 2);
    // The default start, 0 and 1 all mean the first byte.
    EXPECT_EQ(findBytes(hay, bc, 1), 2);
    EXPECT_EQ(findBytes(hay, bc, 3), 5);   // counted from the start of the whole haystack
    EXPECT_EQ(findBytes(hay, bc, 6), -1);  // the occurrence begins before the start
    EXPECT_EQ(findBytes(hay, bc, 7), -1);  // one past the end
    EXPECT_EQ(findBytes(hay, textToBytes("abcabcd")), -1);
    EXPECT_EQ(findBytes(hay, textToBytes("c")), 3);
    EXPECT_EQ(findBytes(bytes({0, 1, 0, 2}), bytes({0, 2})), 3);  // NUL is an ordinary byte
    EXPECT_EQ(findBytes(hay, textToBytes("cab"), -4), 3);
}

// In "C:\a\b" the backslashes are bytes 3 and 5, and start 7 is already past the six bytes.
TEST(FindText, SkipsTrailBytesOfDoubleByteCharacters) {
    EXPECT_EQ(findTextLast("C:\\a\\b", "\\"), 5);
    EXPECT_EQ(findText("C:\\a\\b", "\\"), 3);
    EXPECT_EQ(findText("C:\\a\\b", "\\", 4), 5);
    EXPECT_EQ(findText("C:\\a\\b", "\\", 7), -1);

    const Text folder = "D:\\" + kTrailBackslash + "x";  // D:\乗x
    // The bytes are D, :, \, 0x81, 0x5c, x. Byte 5 equals a backslash but belongs to the character
    // begun at byte 4, so the last real separator is byte 3. Taking byte 5 would cut a path
    // through the middle of a character.
    EXPECT_EQ(findTextLast(folder, "\\"), 3);
    EXPECT_EQ(findText(folder, "\\", 4), -1);
    EXPECT_EQ(findText(kTrailBackslash, "\\"), -1);
    EXPECT_EQ(findText("ab\x81", "\x81"), 3);  // compared before the scan stops at a lone lead byte
    EXPECT_EQ(findTextLast("a\\\x81", "\\"), 2);
    EXPECT_EQ(findText("Abc", "abc"), -1);
}

struct SplitCase {
    Text text;
    Text delimiter;
    TextList items;
};

// Empty items at the front and in the middle are kept, but an empty piece after the last delimiter
// is dropped: "a," gives one item, "," gives one empty item and "" gives none. A "|" that is the
// second byte of a character does not split.
TEST(SplitText, ItemsAsTheCallersRelyOnThem) {
    const SplitCase cases[] = {
        {"a,b", ",", {"a", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {",a", ",", {"", "a"}},
        {"a,", ",", {"a"}},
        {",", ",", {""}},
        {"abc", ",", {"abc"}},
        {"", ",", {}},
        {"x|y|z", "|", {"x", "y", "z"}},
        {"a" + kTrailBar + "|b", "|", {"a" + kTrailBar, "b"}},
        {"a, b", ",", {"a", " b"}},
        {"a\x81", ",", {"a\x81"}},
        {"a::b::", "::", {"a", "b"}},
    };
    for (const SplitCase& c : cases) {
        const TextList items = splitText(c.text, c.delimiter);
        EXPECT_EQ(items, c.items) << c.text;
        EXPECT_EQ(itemCount(items), static_cast<std::int32_t>(c.items.size()));
    }
}

TEST(Equality, ExactAndCaseSensitive) {
    EXPECT_TRUE(textEquals("", Text()));
    EXPECT_FALSE(textEquals("Abc", "abc"));
    // A view of nothing equals an empty buffer, whereas a single zero byte still counts as
    // content.
    EXPECT_TRUE(bytesEquals(ByteBuffer(), ByteView()));
    EXPECT_FALSE(bytesEquals(bytes({0}), ByteBuffer()));
}

// readInt32 takes the low byte first, treats absent bytes as zero and ignores what follows the
// fourth: {6, 0} gives 6, and the 7 after four 0xff bytes does not change -1.
TEST(Misc, ReadInt32BlankBytesOrConcat) {
    EXPECT_EQ(readInt32(bytes({9, 0, 0, 0})), 9);
    EXPECT_EQ(readInt32(bytes({6, 0})), 6);
    EXPECT_EQ(readInt32(ByteBuffer()), 0);
    EXPECT_EQ(readInt32(bytes({0xff, 0xff, 0xff, 0xff, 7})), -1);
    EXPECT_EQ(blankBytes(3), bytes({0, 0, 0}));
    EXPECT_TRUE(blankBytes(-2).empty());
    EXPECT_EQ(bitwiseOr({0x20000, 0x19, 0x100}), 0x20119);
    EXPECT_EQ(concatText({"a", "", "bc"}), "abc");
    EXPECT_EQ(concatBytes({bytes({1}), ByteBuffer(), bytes({0, 2})}), bytes({1, 0, 2}));
}

}  // namespace
}  // namespace gbsetup
