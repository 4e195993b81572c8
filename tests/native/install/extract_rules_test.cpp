// The pure rules of the extraction: names to paths, times and percentages.
#include <gtest/gtest.h>

#include <algorithm>

#include "install/extract_engine.h"
#include "install/zip_names.h"
#include "install/zip_times.h"
#include "support/zip_builder.h"

namespace gbsetup {
namespace {

// Names as the installer reads them: "." components and doubled separators, which other
// archivers write, name nothing and go; everything else is kept for the checks.
TEST(MemberNames, NormalizedAsWindowsReadsThem) {
    // A closing separator survives, since it marks a folder: "dir//" becomes "dir/". Leading
    // separators, ".." and a drive also survive, so that cleaning a name cannot hide from the
    // later check what makes it unacceptable.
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

// The verdict is about the normalized name, as the loop below chains both calls. So "a/./b" passes
// as "a/b", while "./../a" turns into "../a" and is refused, and "./" becomes empty and is refused
// too.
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
    // The explicit length carries the zero byte into the check. Built from a plain C string, the
    // name would end after "a" and be accepted.
    EXPECT_FALSE(isSafeMemberName(std::string("a\0b", 3)));
}

// Slashes in the member name become backslashes, and one backslash is added after the folder
// unless it already ends in one. Whether a final 0x5C is a separator depends on the byte before
// it: after 0x81 it belongs to a character.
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
    // The literal is split because a hex escape takes every hex digit that follows, so the "b"
    // would be read as part of \x5C. The last real separator stands before 0x81, hence the parent
    // "C:\a".
    EXPECT_EQ(parentFolder("C:\\a\\\x81\x5C"
                           "b"),
              "C:\\a");
    EXPECT_TRUE(isAbsoluteFolder("C:\\a"));
    EXPECT_TRUE(isAbsoluteFolder("\\\\server\\a"));
    EXPECT_TRUE(isAbsoluteFolder("/tmp"));
    EXPECT_FALSE(isAbsoluteFolder("rel\\a"));
}

// The quotient is multiplied by 100 and then truncated, so the order and width of the arithmetic
// show in the results. Whole-number arithmetic would give 53 for 53 of 100, where 52 is expected;
// plain double would give 28 for 29 of 100, where 29 is expected.
TEST(ProgressPercent, DividesFirstInLongDouble) {
    struct Case {
        std::uint32_t done, count;
        std::int32_t percent;
    };
    // A count of 0 gives 0 percent whatever was done, and the largest 32-bit pair must reach 100
    // without overflowing on the way.
    const Case cases[] = {
        {0, 4, 0},     {1, 4, 25},
        {3, 4, 75},    {1, 3, 33},
        {2, 3, 66},    {29, 100, 29},
        {53, 100, 52}, {57, 100, 57},
        {59, 100, 58}, {99, 100, 99},
        {4, 4, 100},   {0, 0, 0},
        {7, 0, 0},     {4294967295u, 4294967295u, 100},
    };
    for (const Case& c : cases) EXPECT_EQ(progressPercent(c.done, c.count), c.percent) << c.done << "/" << c.count;
}

// Impossible dates have to be refused, not carried over into the next month: 29 February is valid
// in 2000 but not in 2001, and 31 April is not 1 May. The largest year field, 127, gives 2107,
// whose seconds need more than 32 bits.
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
        if (c.valid) {
            EXPECT_EQ(seconds, c.seconds) << c.date << " " << c.time;
        }
    }
}

TEST(MemberTimes, FirstExtendedTimestampBlockCounts) {
    // The view only borrows the bytes of the string, which outlives the call; the times are
    // returned in a new object, so no case sees flags left by an earlier one.
    auto times = [](const std::string& extra) {
        MemberTimes t;
        readExtendedTimestamp(ByteView(reinterpret_cast<const std::uint8_t*>(extra.data()), extra.size()), t);
        return t;
    };
    const std::string all("UT\x0D\x00\x07\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 17);
    // Three blocks in a row: one with a foreign id and 4 bytes of data, the full one, and a second
    // timestamp block. The values 1, 2 and 3 show that the first is passed over and the last is
    // ignored.
    MemberTimes t = times(std::string("\x0A\x00\x04\x00zzzz", 8) + all + testing::extendedTimestamp(99));
    EXPECT_TRUE(t.hasLastWrite && t.hasLastAccess && t.hasCreation);
    EXPECT_EQ(t.lastWrite, 1);
    EXPECT_EQ(t.lastAccess, 2);
    EXPECT_EQ(t.creation, 3);

    // Size 5 is the flags byte and one value. Flag bit 4 assigns that value to the creation time,
    // although it stands where a write time would otherwise be.
    t = times(std::string("UT\x05\x00\x04\x03\x00\x00\x00", 9));  // creation only
    EXPECT_FALSE(t.hasLastWrite);
    EXPECT_TRUE(t.hasCreation);
    EXPECT_EQ(t.creation, 3);

    t = times(testing::extendedTimestamp(-1));
    EXPECT_EQ(t.lastWrite, -1);

    // Explicit lengths are passed for the first two entries because they contain zero bytes. The
    // last is shorter than a 4-byte block header.
    const char* ignored[] = {"UT\x05\x00\x03\x01\x00\x00\x00",  // access flagged but missing: only the write time
                             "UT\x09\x00\x01\x01\x00",          // block longer than the field
                             "U"};
    t = times(std::string(ignored[0], 9));
    EXPECT_TRUE(t.hasLastWrite);
    EXPECT_FALSE(t.hasLastAccess);
    t = times(std::string(ignored[1], 7));
    EXPECT_FALSE(t.hasLastWrite);
    t = times(ignored[2]);
    EXPECT_FALSE(t.hasLastWrite);
}

// Records the folders entered and created, over a set of existing folders and links.
class FolderRecorder : public DestinationFiles {
public:
    // Levels are compared byte for byte, so entries must be spelled as the walk passes them, with
    // the closing backslash. A share is one level: there is no entry for the server alone.
    std::vector<Text> existing{"C:\\", "C:\\a\\", "\\\\srv\\share\\", "\\\\srv\\share\\x\\"};
    std::vector<Text> links{"C:\\a\\link\\"};
    std::vector<Text> entered;
    std::vector<Text> created;
    // The level whose creation is to fail; while it is empty, no level matches it.
    Text refuse;
    // The walk gets its code page through pathLeadBytes(), so a test must set this before it
    // starts the walk.
    LeadBytes rules = kGbkLeadBytes;
    const LeadBytes& pathLeadBytes() const override { return rules; }
    PathKind kindAt(const Text&) override { return PathKind::Nothing; }
    // A link is refused first, even when missing folders may be created. A missing level is
    // refused before anything is recorded, so created holds successes only; a new one joins
    // existing and is simply entered if it comes up again.
    bool enterFolder(const Text& path, bool createMissing) override {
        if (has(links, path)) return false;
        if (!has(existing, path)) {
            if (!createMissing || path == refuse) return false;
            created.push_back(path);
            existing.push_back(path);
        }
        entered.push_back(path);
        return true;
    }
    std::unique_ptr<OutputFile> createFile(const Text&) override { return nullptr; }

private:
    static bool has(const std::vector<Text>& paths, const Text& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
};

TEST(CreateFolderPath, CreatesEachMissingLevelOutermostFirst) {
    FolderRecorder files;
    // The walk adds the closing backslash missing here. "C:\" and "C:\a\" exist, so they are
    // entered but not created; the 0x5C after 0x81 does not start another level.
    EXPECT_EQ(createFolderPath(files, "C:\\a\\b\\\x81\x5C\\c"), 1);
    EXPECT_EQ(files.created, (std::vector<Text>{"C:\\a\\b\\", "C:\\a\\b\\\x81\x5C\\", "C:\\a\\b\\\x81\x5C\\c\\"}));
    EXPECT_EQ(files.entered.front(), "C:\\");

    // With "C:\x\" refused, the walk returns 0 and must not go on to create "C:\x\y\".
    FolderRecorder failing;
    failing.refuse = "C:\\x\\";
    EXPECT_EQ(createFolderPath(failing, "C:\\x\\y\\"), 0);
    EXPECT_TRUE(failing.created.empty());
}

// Every level is entered from the outermost, so that each is checked and held before the
// next is opened inside it; a link anywhere, or a missing level when none may be created, stops
// the walk there.
// The levels are the system's: on code page 1252 E9 5C is é and a backslash, in GBK one character.
TEST(EnterFolderPath, SplitsIntoLevelsByTheCodePageOfItsPaths) {
    // The same bytes give three new levels on 1252 but two on 936, where E9 5C joins "Caf" and
    // "Foo" into one name. Likewise 81 5C at the end needs a backslash added on 936 and none on
    // 1252.
    const struct {
        std::uint32_t codePage;
        const char* path;
        std::vector<Text> created;
    } cases[] = {
        {1252, "C:\\Jeux\\Caf\xE9\\Foo\\", {"C:\\Jeux\\", "C:\\Jeux\\Caf\xE9\\", "C:\\Jeux\\Caf\xE9\\Foo\\"}},
        {936, "C:\\Jeux\\Caf\xE9\\Foo\\", {"C:\\Jeux\\", "C:\\Jeux\\Caf\xE9\\Foo\\"}},
        {936, "C:\\\x81\x5C", {"C:\\\x81\x5C\\"}},  // 乗, and its backslash added
        {1252, "C:\\\x81\x5C", {"C:\\\x81\\"}},     // already ends with one
        {932, "C:\\\x95\x5C\\\xB1\\x", {"C:\\\x95\x5C\\", "C:\\\x95\x5C\\\xB1\\", "C:\\\x95\x5C\\\xB1\\x\\"}},
        {949, "C:\\\xB0\xA1\\x", {"C:\\\xB0\xA1\\", "C:\\\xB0\xA1\\x\\"}},
        {950, "C:\\\xB3\x5C\\x", {"C:\\\xB3\x5C\\", "C:\\\xB3\x5C\\x\\"}},
    };
    for (const auto& c : cases) {
        FolderRecorder files;
        files.rules = LeadBytes::ofCodePage(c.codePage);
        EXPECT_EQ(createFolderPath(files, c.path), 1) << c.codePage << " " << c.path;
        EXPECT_EQ(files.created, c.created) << c.codePage << " " << c.path;
    }
}

// The result is 1 when the whole path was entered and 0 when the walk stopped; levels entered
// before the stop stay recorded. A network path starts at "\\srv\share\", as its root.
TEST(EnterFolderPath, EntersEveryLevelFromTheRootAndStopsAtALink) {
    struct Case {
        const char* path;
        bool createMissing;
        int result;
        std::vector<Text> entered;
    };
    const Case cases[] = {
        {"C:\\a", false, 1, {"C:\\", "C:\\a\\"}},
        {"C:\\a\\", false, 1, {"C:\\", "C:\\a\\"}},
        {"C:\\a\\missing\\deeper", false, 0, {"C:\\", "C:\\a\\"}},
        {"C:\\a\\link\\inside", true, 0, {"C:\\", "C:\\a\\"}},
        {"\\\\srv\\share\\x", false, 1, {"\\\\srv\\share\\", "\\\\srv\\share\\x\\"}},
    };
    for (const Case& c : cases) {
        FolderRecorder files;
        EXPECT_EQ(enterFolderPath(files, c.path, c.createMissing), c.result) << c.path;
        EXPECT_EQ(files.entered, c.entered) << c.path;
        // This holds for the link case too, which allows creation: the link comes before the
        // missing level, so nothing may be created behind it.
        EXPECT_TRUE(files.created.empty()) << c.path;
    }
}

}  // namespace
}  // namespace gbsetup
