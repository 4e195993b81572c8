// The times of members: MS-DOS times read as UTC, and the extended timestamp's block.
#include "archive/zip_times.h"

#include <gtest/gtest.h>

#include "support/zip_builder.h"

namespace gbsetup {
namespace {

// The date word holds the years since 1980 from bit 9, the month from bit 5 and the day below; the
// time word holds hours from bit 11, minutes from bit 5 and half seconds below. So a seconds field
// of 28 means 56, and 30 would be second 60.
TEST(MemberTimes, DosTimeReadAsUtc) {
    struct Case {
        std::uint16_t date, time;
        bool valid;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {(0 << 9) | (1 << 5) | 1, 0, true, 315532800},                               // 1980-01-01
        {(40 << 9) | (6 << 5) | 15, (12 << 11) | (34 << 5) | 28, true, 1592224496},  // 2020-06-15 12:34:56
        {(20 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29, true, 951868798},   // 2000-02-29 23:59:58
        {(127 << 9) | (12 << 5) | 31, 0, true, 4354732800},                          // 2107-12-31
        {(21 << 9) | (2 << 5) | 29, 0, false, 0},                                    // 2001-02-29
        {(40 << 9) | (0 << 5) | 1, 0, false, 0},                                     // month 0
        {(40 << 9) | (13 << 5) | 1, 0, false, 0},                                    // month 13
        {(40 << 9) | (1 << 5) | 0, 0, false, 0},                                     // day 0
        {(40 << 9) | (4 << 5) | 31, 0, false, 0},                                    // 31 April
        {(40 << 9) | (1 << 5) | 1, 24 << 11, false, 0},                              // hour 24
        {(40 << 9) | (1 << 5) | 1, 60 << 5, false, 0},                               // minute 60
        {(40 << 9) | (1 << 5) | 1, 30, false, 0},                                    // second 60
    };
    for (const Case& c : cases) {
        std::int64_t seconds = 0;
        EXPECT_EQ(dosTimeToUnixSeconds(c.date, c.time, seconds), c.valid) << c.date << " " << c.time;
        // The 0 in the invalid rows only fills the column; the output is compared after a
        // successful conversion alone.
        if (c.valid) {
            EXPECT_EQ(seconds, c.seconds) << c.date << " " << c.time;
        }
    }
}

TEST(MemberTimes, FirstExtendedTimestampBlockCounts) {
    auto times = [](const std::string& extra) {
        MemberTimes t;
        readExtendedTimestamp(ByteView(reinterpret_cast<const std::uint8_t*>(extra.data()), extra.size()), t);
        return t;
    };
    // Id, little-endian size 13, flags 7 for three times, then three 4-byte values. The embedded
    // zero bytes make the explicit length of 17 necessary.
    const std::string all("UT\x0D\x00\x07\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 17);
    // The block with another id must be skipped by its size, and the later block with 99 must not
    // replace the 1.
    MemberTimes t = times(std::string("\x0A\x00\x04\x00zzzz", 8) + all + testing::extendedTimestamp(99));
    EXPECT_TRUE(t.hasLastWrite && t.hasLastAccess && t.hasCreation);
    EXPECT_EQ(t.lastWrite, 1);
    EXPECT_EQ(t.lastAccess, 2);
    EXPECT_EQ(t.creation, 3);

    // Absent times take no room: with flags 4, the first value after the flags byte is already the
    // creation time.
    t = times(std::string("UT\x05\x00\x04\x03\x00\x00\x00", 9));  // creation only
    EXPECT_FALSE(t.hasLastWrite);
    EXPECT_TRUE(t.hasCreation);
    EXPECT_EQ(t.creation, 3);

    // The value is signed, so -1 is one second before 1970.
    t = times(testing::extendedTimestamp(-1));
    EXPECT_EQ(t.lastWrite, -1);

    const char* ignored[] = {"UT\x05\x00\x03\x01\x00\x00\x00",  // access flagged but missing: only the write time
                             "UT\x09\x00\x01\x01\x00",          // block longer than the field
                             "U"};
    t = times(std::string(ignored[0], 9));
    EXPECT_TRUE(t.hasLastWrite);
    EXPECT_FALSE(t.hasLastAccess);
    // Nine bytes are declared but three follow the header, so even the flagged write time is not
    // taken.
    t = times(std::string(ignored[1], 7));
    EXPECT_FALSE(t.hasLastWrite);
    t = times(ignored[2]);
    EXPECT_FALSE(t.hasLastWrite);
}

}  // namespace
}  // namespace gbsetup
