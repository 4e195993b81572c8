/*
 * Fixes the byte layout of the mark that carries a software name, and the verdict for each way it
 * can be broken. One test writes a mark and reads it back; the other alters a sound mark and feeds
 * it to the reader.
 */
#include "package/uninstaller_mark.h"

#include <gtest/gtest.h>

#include "package/little_endian.h"

namespace gbsetup {
namespace {

TEST(UninstallerMark, NamesTheSoftwareAndReadsBack) {
    const Text name = "\xb9\xa4\xbe\xdf";  // 工具
    const ByteBuffer mark = uninstallerMark(name);
    // The magic is followed by version 1 at offset 4, the name's length at offset 6, low byte
    // first, and the name itself from offset 8.
    const ByteBuffer expected = {'G', 'B', 'U', 'N', 1, 0, 4, 0, 0xb9, 0xa4, 0xbe, 0xdf};
    EXPECT_EQ(mark, expected);
    const MarkReading reading = readUninstallerMark(mark);
    EXPECT_EQ(reading.verdict, MarkVerdict::Accepted);
    EXPECT_EQ(reading.softwareName, name);
    EXPECT_TRUE(uninstallerMark("").empty());
    EXPECT_TRUE(uninstallerMark(Text("a\0b", 3)).empty());
    // The length field has 16 bits: 0xFFFF is the longest name, and one byte more gives no mark.
    EXPECT_TRUE(uninstallerMark(Text(0x10000, 'a')).empty());
    EXPECT_EQ(readUninstallerMark(uninstallerMark(Text(0xFFFF, 'a'))).verdict, MarkVerdict::Accepted);
}

// Without the magic the verdict is Absent; with it, a fault in the rest is Damaged, except that a
// higher version is UnknownVersion.
TEST(UninstallerMark, AnythingButAWholeMarkIsNoName) {
    const ByteBuffer sound = uninstallerMark("Tool");
    auto changed = [&sound](std::size_t at, std::uint8_t value) {
        ByteBuffer bytes = sound;
        bytes[at] = value;
        return bytes;
    };
    ByteBuffer longer = sound, padded = sound, overPadded = sound;
    longer.push_back('x');
    // Padding to an 8-byte boundary never needs more than 7 zero bytes, so 7 are accepted and 8
    // are not.
    padded.resize(padded.size() + 7, 0);
    overPadded.resize(overPadded.size() + 8, 0);
    const struct {
        const char* what;
        ByteBuffer bytes;
        MarkVerdict verdict;
    } cases[] = {
        {"nothing", {}, MarkVerdict::Absent},
        {"an installer's package", {'<', 0xb0, 0xb2}, MarkVerdict::Absent},
        {"the magic alone", {'G', 'B', 'U', 'N'}, MarkVerdict::Damaged},
        {"cut in the name", ByteBuffer(sound.begin(), sound.end() - 1), MarkVerdict::Damaged},
        {"a byte after the name", longer, MarkVerdict::Damaged},
        {"a signature's padding after the name", padded, MarkVerdict::Accepted},
        {"eight zero bytes after the name", overPadded, MarkVerdict::Damaged},
        {"version 0", changed(4, 0), MarkVerdict::Damaged},
        {"a later version", changed(4, 2), MarkVerdict::UnknownVersion},
        {"no name", ByteBuffer(sound.begin(), sound.begin() + 8), MarkVerdict::Damaged},
        {"a NUL in the name", changed(9, 0), MarkVerdict::Damaged},
    };
    for (const auto& c : cases) {
        const MarkReading reading = readUninstallerMark(c.bytes);
        EXPECT_EQ(reading.verdict, c.verdict) << c.what;
        EXPECT_EQ(reading.softwareName, reading.verdict == MarkVerdict::Accepted ? "Tool" : "") << c.what;
    }
}

}  // namespace
}  // namespace gbsetup
