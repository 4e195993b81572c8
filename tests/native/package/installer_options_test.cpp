// The installer options' byte format: what the writer writes, what the reader accepts, and
// how it tells damage from a later format.
#include <gtest/gtest.h>

#include "package/installer_options.h"
#include "support/bytes.h"
#include "support/files.h"

namespace gbsetup {
namespace {

using testing::patched;
using testing::readFile;
using testing::sourceFolder;

// Returns the record as a string, so it compares with the hand-laid literals. The check is EXPECT,
// not ASSERT, because gtest's ASSERT macros need a function returning void; after a refusal the
// caller still gets whatever is in out.
std::string written(const InstallerOptions& options) {
    ByteBuffer out;
    std::string error;
    EXPECT_TRUE(writeInstallerOptions(options, out, error)) << error;
    return std::string(out.begin(), out.end());
}

// The parameters do not follow the record's byte order: unattended is the fourth argument here,
// but its flag is the record's second value, directly after uninstaller and before the three
// texts.
InstallerOptions makeOptions(bool uninstaller, const Text& publisher, const Text& version, bool unattended,
                             const Text& coverLink) {
    InstallerOptions o;
    o.uninstaller = uninstaller;
    o.publisher = publisher;
    o.version = version;
    o.unattended = unattended;
    o.coverLink = coverLink;
    return o;
}

// {uninstaller, "AB", "", not unattended, "h"}, laid out by hand.
const std::string kSmall = std::string("GBOP\x01\x00\x0b\x00\x00\x00", 10) +  // magic, version 1, 11 bytes of values
                           std::string("\x01\x00", 2) +                       // uninstaller, not unattended
                           std::string(
                               "\x02\x00"
                               "AB",
                               4) +                      // publisher
                           std::string("\x00\x00", 2) +  // version
                           std::string(
                               "\x01\x00"
                               "h",
                               3);  // coverLink
// Must say the same as kSmall: change one and the other has to follow. In kSmall each part has an
// explicit length because a literal would end at its first NUL, and "AB" is a literal of its own
// because the escape \x00 would otherwise take A and B as further hex digits.
const InstallerOptions kSmallOptions = makeOptions(true, "AB", "", false, "h");

// Checks each direction against bytes laid out by hand. A round trip alone would still pass if
// writer and reader shared the same mistake, such as swapped flags.
TEST(InstallerOptions, WriterLaysOutTheHeaderAndValuesFieldByField) {
    EXPECT_EQ(written(kSmallOptions), kSmall);
    const OptionsReading reading = readInstallerOptions(viewOf(kSmall));
    ASSERT_EQ(reading.verdict, OptionsVerdict::Accepted) << reading.problem;
    EXPECT_EQ(reading.formatVersion, 1);
    EXPECT_EQ(reading.options, kSmallOptions);
}

// The record that the Windows tests carry as a resource, encoded by hand in
// tests/data/package/options_v1.bin: the writer must keep producing those bytes.
TEST(InstallerOptions, WriterMatchesTheFixtureTheWindowsTestsCarry) {
    // Without the source folder the fixture cannot be found, so the test is skipped rather than
    // failed.
    if (sourceFolder().empty()) GTEST_SKIP() << "GBSETUP_SOURCE_DIR is not set";
    const std::string fixture = readFile(sourceFolder() / "tests/data/package/options_v1.bin");
    const InstallerOptions options = makeOptions(true, "\xca\xbe\xc0\xfd\xb9\xab\xcb\xbe", "2.0.1", false,
                                                 "https://gbsetup.invalid/cover");  // 示例公司
    EXPECT_EQ(written(options), fixture);
}

TEST(InstallerOptions, EveryRecordReadsBackAsWritten) {
    // Starts at 1 because the writer refuses a NUL in a text. The resulting 255 bytes cover the
    // rest of the range, so a reader or writer that treated some byte specially would show up.
    std::string everyByte;
    for (int b = 1; b < 256; ++b) everyByte += static_cast<char>(b);
    // The fourth record is the largest the writer can make: 10 header bytes, 2 flags and three
    // texts of 2 + 2048 bytes, 6162 bytes in all. The size check in the loop therefore shows that
    // full texts stay within the reader's limit.
    const InstallerOptions cases[] = {
        InstallerOptions(),
        makeOptions(true, "", "", true, ""),
        makeOptions(false, "\xca\xbe\xc0\xfd\xb9\xab\xcb\xbe", "1.2.3 \xb2\xe2\xca\xd4", true,
                    "https://example.invalid/\xc2\xb7\xbe\xb6"),
        makeOptions(true, std::string(kMaxOptionsTextBytes, 'p'), std::string(kMaxOptionsTextBytes, 'v'), false,
                    std::string(kMaxOptionsTextBytes, 'c')),
        makeOptions(false, everyByte, everyByte, false, everyByte),
    };
    for (const InstallerOptions& options : cases) {
        const std::string bytes = written(options);
        const OptionsReading reading = readInstallerOptions(viewOf(bytes));
        ASSERT_EQ(reading.verdict, OptionsVerdict::Accepted) << reading.problem;
        EXPECT_EQ(reading.options, options) << options.publisher.size();
        EXPECT_LE(bytes.size(), kMaxInstallerOptionsBytes);
    }
}

TEST(InstallerOptions, WriterRefusesWhatTheReaderWouldNotGiveBack) {
    ByteBuffer out;
    std::string error;
    // One byte over the limit of 2048. The message must name the field and its size, so that
    // whoever builds an installer knows which text to shorten.
    EXPECT_FALSE(
        writeInstallerOptions(makeOptions(true, std::string(kMaxOptionsTextBytes + 1, 'p'), "", true, ""), out, error));
    EXPECT_NE(error.find("publisher: 2049 bytes"), std::string::npos) << error;
    // The explicit length 2 keeps the NUL in the text; built from the plain literal it would be
    // just "1" and be accepted.
    EXPECT_FALSE(writeInstallerOptions(makeOptions(true, "", std::string("1\0", 2), true, ""), out, error));
    EXPECT_NE(error.find("version: a text must not hold a NUL byte"), std::string::npos) << error;
}

TEST(InstallerOptions, DamageIsToldApartAndActedOnAsNoOptions) {
    // Offsets in kSmall: version 4, values' length 6, flags 10 and 11, publisher's length 12, its
    // "AB" 14 and 15. Numbers are little-endian: the bytes 00 09 at 12 make 0x0900 = 2304, which
    // is reported as too long although it also runs past the values, while 10 00 makes 16, too
    // much only for these 11 bytes. In the last row the length 0x1000b = 65547 agrees with the 11
    // + 65536 bytes present, so that only the size limit can refuse it.
    const struct {
        const char* what;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"nothing", "", "the options magic is missing"},
        {"three bytes of magic", "GBO", "the options magic is missing"},
        {"another magic", patched(kSmall, 3, "Q"), "the options magic is missing"},
        {"a magic and one byte", std::string("GBOP\x01", 5), "the header is cut short"},
        {"no values' length", kSmall.substr(0, 9), "the header is cut short"},
        {"format version 0", patched(kSmall, 4, std::string("\0\0", 2)), "the format version is 0"},
        {"the last byte missing", kSmall.substr(0, kSmall.size() - 1), "the values are cut short"},
        {"a byte after the values", kSmall + "x", "bytes follow the values"},
        {"a values' length one too long, with a byte for it", patched(kSmall, 6, std::string("\x0c", 1)) + "x",
         "the values' length leaves bytes after the last value"},
        {"a values' length one too short, with a byte fewer",
         patched(kSmall, 6, std::string("\x0a", 1)).substr(0, kSmall.size() - 1),
         "a value runs past the values' length"},
        {"one flag only", std::string("GBOP\x01\x00\x01\x00\x00\x00\x01", 11), "a value runs past the values' length"},
        {"a flag of 2", patched(kSmall, 10, "\x02"), "a flag is neither 0 nor 1"},
        {"a flag of 0xFF", patched(kSmall, 11, "\xff"), "a flag is neither 0 nor 1"},
        {"a text's length past the values", patched(kSmall, 12, std::string("\x10\x00", 2)),
         "a value runs past the values' length"},
        {"a text of 2304 bytes", patched(kSmall, 12, std::string("\x00\x09", 2)), "a text is longer than 2048 bytes"},
        {"a NUL in a text", patched(kSmall, 15, std::string("\0", 1)), "a text holds a NUL byte"},
        {"more than 64 KiB", patched(kSmall, 6, std::string("\x0b\x00\x01\x00", 4)) + std::string(0x10000, 'x'),
         "the options are larger than 64 KiB"},
    };
    for (const auto& c : cases) {
        const OptionsReading reading = readInstallerOptions(viewOf(c.bytes));
        EXPECT_EQ(reading.verdict, OptionsVerdict::Damaged) << c.what;
        EXPECT_STREQ(reading.problem, c.problem) << c.what;
        // Damage may be found late: with the NUL in the publisher, both flags before it are sound
        // and uninstaller is 1. Even then the defaults must come back, never a half-filled record.
        EXPECT_EQ(reading.options, InstallerOptions()) << c.what;
    }
    // Cut anywhere, the options are never taken for sound ones.
    for (std::size_t n = 0; n < kSmall.size(); ++n)
        EXPECT_EQ(readInstallerOptions(viewOf(kSmall.substr(0, n))).verdict, OptionsVerdict::Damaged) << n;
}

TEST(InstallerOptions, ALaterFormatIsReportedNotReadAndActedOnAsNoOptions) {
    // The magic and the version, six bytes, are enough for this verdict. So the second row is not
    // reported as a header cut short, and the third not as larger than 64 KiB: the version has to
    // be judged before version 1's rules are applied.
    const struct {
        const char* what;
        std::string bytes;
        std::uint16_t version;
    } cases[] = {
        {"version 2 with version 1's values", patched(kSmall, 4, std::string("\x02\x00", 2)), 2},
        {"version 65535 and nothing after", std::string("GBOP\xff\xff", 6), 65535},
        {"version 3 with 128 KiB after", std::string("GBOP\x03\x00", 6) + std::string(0x20000, '\0'), 3},
    };
    for (const auto& c : cases) {
        const OptionsReading reading = readInstallerOptions(viewOf(c.bytes));
        EXPECT_EQ(reading.verdict, OptionsVerdict::UnknownVersion) << c.what;
        // The number found is handed on even though nothing else was read, so a message can name
        // it.
        EXPECT_EQ(reading.formatVersion, c.version) << c.what;
        EXPECT_EQ(reading.options, InstallerOptions()) << c.what;
    }
}

// An installer without options must not start registering itself or installing silently.
TEST(InstallerOptions, NoResourceReadsAsAbsentWithNoOptions) {
    // No reader is called: a default-constructed reading is itself the answer for a missing
    // resource, so its member defaults are what this test protects.
    const OptionsReading absent;
    EXPECT_EQ(absent.verdict, OptionsVerdict::Absent);
    EXPECT_FALSE(absent.options.uninstaller);
    EXPECT_FALSE(absent.options.unattended);
    EXPECT_TRUE(absent.options.coverLink.empty());
}

}  // namespace
}  // namespace gbsetup
