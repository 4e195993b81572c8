// The extraction engine on the POSIX back-end, with archives written by the test and by other
// archivers, and its rules of progress and folder levels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "archive/extract_engine.h"
#include "archive/extract_posix.h"
#include "support/files.h"
#include "support/files_posix.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace gbsetup {
namespace {

namespace fs = std::filesystem;
using namespace gbsetup::testing;

// The MS-DOS directory attribute, in the low byte of a member's external attributes.
constexpr std::uint32_t kFolder = 0x10;

// The engine takes paths as Windows does, with "\" separators.
Text windowsForm(const fs::path& path) {
    Text text = path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Gives each test its own temporary folder, with the archive in root and the output in root/out.
// extract() writes the archive and hands it to extractFile(), which runs the engine and records
// each progress report in percents and paths. The results seen by the tests are 1 for success or a
// stop, 0 for a failed extraction and -1 for an unusable argument.
class ExtractTest : public ::testing::Test {
protected:
    int extract(const std::string& archiveBytes) {
        // The same archive.zip is overwritten by each call, so a test can loop over many archives;
        // the destination is not emptied, and tests that need that do it themselves.
        writeFile(root / "archive.zip", archiveBytes);
        return extractFile(windowsForm(root / "archive.zip"), windowsForm(destination));
    }

    int extractFile(const Text& archivePath, const Text& destinationFolder) {
        // Cleared first, so that after each call the vectors hold the reports of that extraction
        // alone.
        percents.clear();
        paths.clear();
        const auto archive = openPosixArchive(archivePath);
        EXPECT_NE(archive, nullptr) << archivePath;
        // -2 is the fixture's own value, distinct from the engine's 1, 0 and -1, so an archive
        // that cannot be opened is not mistaken for a refused one.
        if (!archive) return -2;
        // A back-end for each extraction, as each caller makes one: it holds the folders it entered.
        PosixDestinationFiles files;
        return static_cast<int>(
            extractArchiveWith(*archive, files, destinationFolder, [this](const ExtractionProgress& p) {
                percents.push_back(p.percent);
                paths.push_back(p.currentPath);
                if (onReport) onReport();
                // The report was already pushed, so stopAfter counts from 1 and includes the
                // current one. Its default of 0 matches no size, and the walk is then not stopped.
                return percents.size() == stopAfter ? ProgressAnswer::Stop : ProgressAnswer::None;
            }));
    }

    // Declared before root and destination because members are initialized in this order and both
    // paths are built from it. Its destruction comes last for the same reason.
    const TempFolder folder{"gbsetup-extract"};
    const fs::path root = folder.path();
    // Not const: some tests point it at a deeper folder or at a link before they call extract().
    fs::path destination = root / "out";
    std::vector<std::int32_t> percents;
    std::vector<Text> paths;
    std::size_t stopAfter = 0;
    std::function<void()> onReport;  // runs at each report, between two members
};

std::vector<TestMember> filesNamed(std::initializer_list<const char*> names) {
    std::vector<TestMember> members;
    for (const char* name : names) members.push_back({name, std::string("data of ") + name});
    return members;
}

// A report follows each member but counts only those before it: with three members they show 0, 33
// and 66, then the closing report shows 100. So n members give n + 1 reports, and a 0 means that
// the first member is already done.
TEST_F(ExtractTest, ReportsAfterEachMemberThenACompleteClosingReport) {
    struct Case {
        std::vector<TestMember> members;
        std::vector<std::int32_t> percents;
    };
    const Case cases[] = {
        {filesNamed({"a", "b", "c", "d"}), {0, 25, 50, 75, 100}},
        {filesNamed({"a", "b", "c"}), {0, 33, 66, 100}},
        {filesNamed({"a"}), {0, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract(writeZip(c.members)), 1);
        EXPECT_EQ(percents, c.percents);
        for (const TestMember& m : c.members) EXPECT_EQ(readFile(destination / m.name), m.data) << m.name;
        // The closing report has no member of its own and repeats the path of the last one.
        EXPECT_EQ(paths.back(), windowsForm(destination) + "\\" + c.members.back().name);
    }
}

TEST_F(ExtractTest, FolderMemberBeforeItsFilesAndForwardSlashes) {
    // The folder members come before their files on purpose: with an absolute destination, a file
    // in a folder that does not exist yet fails.
    std::vector<TestMember> members = {{"dir/", "", 0, kFolder}, {"dir/a.txt", "alpha"}, {"dir/sub/", "", 0, kFolder}};
    members.push_back({"dir/sub/b.txt", std::string(100000, 'b')});
    EXPECT_EQ(extract(writeZip(members)), 1);
    EXPECT_EQ(readFile(destination / "dir" / "a.txt"), "alpha");
    EXPECT_EQ(readFile(destination / "dir" / "sub" / "b.txt"), members[3].data);
    EXPECT_EQ(paths[1], windowsForm(destination) + "\\dir\\a.txt");
}

// The upper 16 bits of the attributes hold the Unix mode, here 0x41ED, octal 040755: a directory
// with rwxr-xr-x. The name has no trailing slash, so the mode alone must make "d" a folder, and
// "d/f" could not be written otherwise.
TEST_F(ExtractTest, UnixDirectoryBitMakesAFolderMember) {
    EXPECT_EQ(extract(writeZip({{"d", "", 0, 0x41ED0000}, {"d/f", "x"}})), 1);
    EXPECT_TRUE(fs::is_directory(destination / "d"));
    EXPECT_EQ(readFile(destination / "d" / "f"), "x");
}

// A file already where a folder member goes: named "x/" it fails; named "x" with the directory
// bit it counts as that folder, and the file is left alone either way.
TEST_F(ExtractTest, FileInAFolderMembersPlace) {
    struct Case {
        TestMember member;
        int result;
    };
    const Case cases[] = {{{"x/", "", 0, kFolder}, 0}, {{"x", "", 0, 0x41ED0000}, 1}};
    for (const Case& c : cases) {
        fs::create_directories(destination);
        // Written anew for each case, so the second does not depend on what the first left.
        writeFile(destination / "x", "file");
        EXPECT_EQ(extract(writeZip({c.member})), c.result) << c.member.name;
        EXPECT_EQ(readFile(destination / "x"), "file") << c.member.name;
    }
}

TEST_F(ExtractTest, FileInAMissingSubfolderFailsThereWithAnAbsoluteDestination) {
    EXPECT_EQ(extract(writeZip({{"first", "1"}, {"missing/second", "2"}, {"third", "3"}})), 0);
    // The first 0 is the report after "first", the second the closing report of the failure.
    // "missing/second" gets no report of its own, and "third" is not reached.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(readFile(destination / "first"), "1");
    EXPECT_FALSE(fs::exists(destination / "missing"));
    EXPECT_FALSE(fs::exists(destination / "third"));
}

// The counterpart of the test before: under a relative destination the engine does create
// missing/deeper for a file that has no folder members, where an absolute one would fail.
TEST_F(ExtractTest, RelativeDestinationGetsTheFoldersOfFileMembers) {
    writeFile(root / "archive.zip", writeZip({{"missing/deeper/second", "2"}}));
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    const int result = extractFile("archive.zip", "rel\\out");
    // The working folder belongs to the whole process, so it is put back before the checks; later
    // tests would otherwise run inside a temporary folder that is deleted.
    fs::current_path(previous);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(readFile(root / "rel" / "out" / "missing" / "deeper" / "second"), "2");
}

TEST_F(ExtractTest, DestinationIsCreatedWithEveryMissingLevel) {
    destination = root / "a" / "b" / "c";
    EXPECT_EQ(extract(writeZip(filesNamed({"f"}))), 1);
    EXPECT_TRUE(fs::exists(destination / "f"));
}

TEST_F(ExtractTest, ArgumentAndArchiveFailures) {
    writeFile(root / "archive.zip", writeZip(filesNamed({"a"})));
    // An empty destination is an argument error: it gives -1 and not one report, whereas the
    // broken archives below give 0 and a closing report of 0.
    EXPECT_EQ(extractFile(windowsForm(root / "archive.zip"), ""), -1);
    EXPECT_TRUE(percents.empty());

    const std::string archive = writeZip(filesNamed({"a"}));
    struct Case {
        const char* what;
        std::string bytes;
    };
    // None of these may reach the point of writing a member. In the first the archive itself is
    // whole and merely preceded by 1002 bytes, which many ZIP readers accept; this engine wants
    // the archive to start the file.
    const Case cases[] = {
        {"self-extracting stub first", "MZ" + std::string(1000, '\0') + archive},
        {"first member without a name", writeZip({{"", "x"}, {"b", "y"}})},
        {"shorter than 32 bytes", archive.substr(0, 31)},
        {"local header but no central directory", archive.substr(0, 60)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract(c.bytes), 0) << c.what;
        EXPECT_EQ(percents, std::vector<std::int32_t>{0}) << c.what;
        EXPECT_FALSE(fs::exists(destination / "a")) << c.what;
    }
}

TEST_F(ExtractTest, ExistingFilesAreOverwrittenAndLoseReadOnly) {
    fs::create_directories(destination);
    // Longer than the new content, so bytes left over from the old file would show in the
    // comparison.
    writeFile(destination / "a", "a much longer old content");
    chmod((destination / "a").c_str(), 0444);
    EXPECT_EQ(extract(writeZip(filesNamed({"a"}))), 1);
    EXPECT_EQ(readFile(destination / "a"), "data of a");
    struct stat status {};
    ASSERT_EQ(stat((destination / "a").c_str(), &status), 0);
    // The file was 0444; the owner's write bit must be back after the overwrite.
    EXPECT_NE(status.st_mode & S_IWUSR, 0u);
}

TEST_F(ExtractTest, StopAnswerEndsTheWalkWithOneAndNoClosingReport) {
    // Stop is answered to the second report, which comes after "b" is written. Hence "b" exists,
    // "c" does not, and the last percentage is 33 instead of a closing 100. The result is still 1,
    // so a caller cannot tell a stop from completion by it.
    stopAfter = 2;
    EXPECT_EQ(extract(writeZip(filesNamed({"a", "b", "c"}))), 1);
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 33}));
    EXPECT_TRUE(fs::exists(destination / "b"));
    EXPECT_FALSE(fs::exists(destination / "c"));
}

TEST_F(ExtractTest, TimesFromTheExtendedTimestampOrTheDosTimeAsUtc) {
    TestMember withStamp{"stamped", "s"};
    // Starts with an extra field of unknown ID 0x9999 and length 2, which has to be stepped over
    // by its length. Two timestamps follow, and the first, 1234567890, must win over 42. The
    // explicit 6 is needed because the bytes contain a zero, where a plain literal would end.
    withStamp.localExtra = std::string("\x99\x99\x02\x00zz", 6) + extendedTimestamp(1234567890) + extendedTimestamp(42);
    TestMember old{"old", "o"};
    // One day before 1970: the timestamp is a signed 32-bit number, and read as unsigned it would
    // land in the year 2106.
    old.localExtra = extendedTimestamp(-86400);
    EXPECT_EQ(extract(writeZip({withStamp, {"dos", "d"}, old})), 1);
    struct stat status {};
    ASSERT_EQ(stat((destination / "stamped").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1234567890);
    ASSERT_EQ(stat((destination / "dos").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1592224496);  // 2020-06-15 12:34:56 UTC
    ASSERT_EQ(stat((destination / "old").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, -86400);
}

TEST_F(ExtractTest, GbkNamesBecomeUtf8FileNames) {
    // "中文.txt", and "乗\x.txt" whose first character ends in the byte 0x5C.
    EXPECT_EQ(extract(writeZip({{"\xD6\xD0\xCE\xC4.txt", "zh"},
                                {"\x81\x5C"
                                 "x.txt",
                                 "trail"}})),
              1);
    EXPECT_EQ(readFile(destination / "\xE4\xB8\xAD\xE6\x96\x87.txt"), "zh");
    // Splitting the name at each 0x5C byte would instead give a folder of the lone byte 0x81 with
    // "x.txt" inside it, so names must be walked by character.
    EXPECT_EQ(readFile(destination / "\xE4\xB9\x97x.txt"), "trail");
}

// Faults that would install damaged or foreign files: each fails with 0 and a closing report
// of 0, after the members before it.
TEST_F(ExtractTest, DamagedMembersFailTheExtraction) {
    const std::string big(1 << 20, 'z');
    TestMember badCrc{"bad", "payload"};
    // The CRC belongs to other data while the sizes are right, so only the checksum can reveal the
    // damage.
    badCrc.crc = crcOf("other");
    TestMember longer{"longer", "payload"};
    longer.uncompressedSize = 100;
    TestMember shorterStored{"short", "payload", 0};
    // Seven bytes are stored but three declared; taking just the declared part would silently cut
    // the file.
    shorterStored.uncompressedSize = 3;
    TestMember bomb{"bomb", big};
    bomb.uncompressedSize = 10;
    // The checksum fits the first 10 bytes, so an engine that stopped inflating at the declared
    // size would find nothing wrong. Only noticing that more data follows makes this member fail.
    bomb.crc = crcOf(big.substr(0, 10));
    TestMember bzip2{"bzip2", "payload", 12};
    TestMember encrypted{"secret", "payload"};
    // Bit 0 of a member's flags marks it as encrypted.
    encrypted.flags = 1;
    struct Case {
        const char* what;
        std::string archive;
        const char* member;
    };
    // Each archive begins with a good member, which must survive the failure of the next. The
    // entry count case names no member because none is damaged: the archive declares 3 entries and
    // holds one. Only the bzip2 case has a member after the bad one, to show that the walk ends
    // there.
    const Case cases[] = {
        {"CRC mismatch", writeZip({{"first", "1"}, badCrc}), "bad"},
        {"fewer bytes than declared", writeZip({{"first", "1"}, longer}), "longer"},
        {"stored bytes beyond the declared size", writeZip({{"first", "1"}, shorterStored}), "short"},
        {"inflates beyond the declared size", writeZip({{"first", "1"}, bomb}), "bomb"},
        {"method other than stored or deflate", writeZip({{"first", "1"}, bzip2, {"after", "a"}}), "bzip2"},
        {"more entries declared than present", writeZip({{"first", "1"}}, {3}), nullptr},
        {"encrypted", writeZip({{"first", "1"}, encrypted}), "secret"},
    };
    for (const Case& c : cases) {
        fs::remove_all(destination);
        EXPECT_EQ(extract(c.archive), 0) << c.what;
        EXPECT_EQ(percents.back(), 0) << c.what;
        EXPECT_EQ(readFile(destination / "first"), "1") << c.what;
        EXPECT_FALSE(fs::exists(destination / "after")) << c.what;
        // A partial file may stay behind, but it must not outgrow what was declared: 10 bytes
        // covers the largest honest output here, that of "bomb".
        if (c.member != nullptr && fs::exists(destination / c.member)) {
            EXPECT_LE(fs::file_size(destination / c.member), 10u) << c.what;
        }
    }
    // For an encrypted member a partial file is not accepted either, a stricter demand than the
    // loop makes, so the archive is extracted once more into an emptied destination.
    fs::remove_all(destination);
    EXPECT_EQ(extract(writeZip({{"first", "1"}, encrypted})), 0);
    EXPECT_FALSE(fs::exists(destination / "secret"));
}

// Bytes that deflate hardly shrinks, the same on every run.
std::string noise(std::size_t size) {
    std::string out(size, '\0');
    // A fixed seed keeps the bytes, and so the compressed sizes that choose between the two paths,
    // equal on every run.
    std::uint32_t state = 12345;
    for (char& c : out) {
        state = state * 1103515245u + 12345u;
        // Takes bits 23 to 30 of the state. The low bits of such a generator repeat quickly, the
        // lowest 8 every 256 steps, and deflate would shrink them well below the bound.
        c = static_cast<char>(state >> 23);
    }
    return out;
}

// Members up to 2 MiB compressed and uncompressed are inflated whole, larger ones in pieces:
// both ways give the same bytes.
TEST_F(ExtractTest, MembersOnBothSidesOfTheWholeMemberBound) {
    // 2u << 20 is 2097152 bytes, the 2 MiB bound itself, so "at-bound" is the largest member
    // inflated whole. The others take it from both sides, with either one size or both sizes above
    // it, and "stored-over" goes through the pieces without deflate.
    const std::vector<TestMember> members = {
        {"empty", ""},
        {"small", "x"},
        {"just-under", countingText((2u << 20) - 1)},
        {"at-bound", countingText(2u << 20)},
        {"text-over", countingText(3u << 20)},  // compressed under the bound, uncompressed over
        {"noise-over", noise(3u << 20)},        // both over
        {"stored-over", noise(3u << 20), 0},
    };
    ASSERT_EQ(extract(writeZip(members)), 1);
    // Compares inside EXPECT_TRUE so that a failure does not print megabytes of content.
    for (const TestMember& m : members) EXPECT_TRUE(readFile(destination / m.name) == m.data) << m.name;
}

// The checks of the whole-member path, again on members that go through the pieces.
TEST_F(ExtractTest, DamagedMembersOverTheWholeMemberBoundFailAlike) {
    // Noise, because text of this length would deflate to less than 2 MiB and leave the path in
    // pieces.
    const std::string big = noise(3u << 20);
    TestMember badCrc{"bad", big};
    badCrc.crc = testing::crcOf("other");
    TestMember longer{"longer", big};
    longer.uncompressedSize = static_cast<std::uint32_t>(big.size() + 100);
    TestMember shorterStored{"short", big, 0};
    shorterStored.uncompressedSize = 3;
    TestMember bomb{"bomb", big};
    bomb.uncompressedSize = 10;
    bomb.crc = testing::crcOf(big.substr(0, 10));
    TestMember textBomb{"text-bomb", countingText(3u << 20)};
    // The text deflates to under 2 MiB and 1 MiB is declared, so both recorded sizes lie under the
    // bound although 3 MiB come out. The size must therefore be watched while inflating, not taken
    // from the header.
    textBomb.uncompressedSize = 1u << 20;
    const TestMember* cases[] = {&badCrc, &longer, &shorterStored, &bomb, &textBomb};
    for (const TestMember* c : cases) {
        fs::remove_all(destination);
        EXPECT_EQ(extract(writeZip({{"first", "1"}, *c, {"after", "a"}})), 0) << c->name;
        EXPECT_EQ(readFile(destination / "first"), "1") << c->name;
        EXPECT_FALSE(fs::exists(destination / "after")) << c->name;
        if (fs::exists(destination / c->name)) {
            // What remains may exceed neither the declared size nor the real data. "bomb" may
            // leave 10 bytes and "short" 3; "longer" declares 100 bytes too many and is held to
            // its data. "bad" sets no size of its own, so the data's size stands in.
            EXPECT_LE(fs::file_size(destination / c->name),
                      std::min<std::uint64_t>(c->uncompressedSize.value_or(c->data.size()), c->data.size()))
                << c->name;
        }
    }
}

TEST_F(ExtractTest, OverlappingMembersAreRefusedBeforeAnythingIsWritten) {
    TestMember second{"other", "data of first"};  // a name as long as the shared header's
    // Both directory entries point at the local header of member 0. Name length and content match
    // as well, so the overlap is the reason left for refusing.
    second.sharesLocalHeaderOf = 0;
    EXPECT_EQ(extract(writeZip({{"first", "data of first"}, second})), 0);
    // A lone closing 0 shows that the overlap was found before the first member was extracted, not
    // on reaching the second.
    EXPECT_EQ(percents, std::vector<std::int32_t>{0});
    EXPECT_FALSE(fs::exists(destination / "first"));
}

TEST_F(ExtractTest, NamesLeavingTheDestinationAreRefusedBeforeWriting) {
    // Names that climb out, start at a root or drive, address a device or a stream, or end in a
    // dot, which Windows strips. The last one shows why "." and empty parts must be dropped before
    // counting levels: "dir/.//../../escape" is "dir/../../escape", which goes down one level and
    // up two and ends beside the destination.
    const char* names[] = {"../escape",    "dir/../../escape",   "/tmp/escape", "\\escape",
                           "C:escape",     "\\\\?\\C:\\escape",  "a:stream",    "CON",
                           "nul.txt",      "dir/ends-with-dot.", "..\\escape",  "./../escape",
                           "//tmp/escape", "dir/.//../../escape"};
    for (const char* name : names) {
        fs::remove_all(destination);
        EXPECT_EQ(extract(writeZip({{"dir/", "", 0, kFolder}, {name, "evil"}})), 0) << name;
        // The names are checked as they are reached: the first 0 reports the good "dir/", the
        // second closes the failed extraction.
        EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 0})) << name;
        EXPECT_FALSE(fs::exists(root / "escape")) << name;
        // An iterator equal to the default one is at its end, so "dir" must be empty. This catches
        // names that stay inside the destination, such as "dir/ends-with-dot.".
        EXPECT_EQ(fs::directory_iterator(destination / "dir"), fs::directory_iterator()) << name;
    }
}

// Other archivers write "./a.txt" and "a//b.txt": they name a.txt and a/b.txt, as on Windows.
TEST_F(ExtractTest, NamesWithDotAndEmptyComponentsAreReadAsWindowsReadsThem) {
    EXPECT_EQ(extract(writeZip({{"./a.txt", "a"},
                                {"./dir/", "", 0, kFolder},
                                {"dir//b.txt", "b"},
                                {"./dir/./c.txt", "c"},
                                {"dir\\\\d.txt", "d"}})),
              1);
    EXPECT_EQ(readFile(destination / "a.txt"), "a");
    EXPECT_EQ(readFile(destination / "dir" / "b.txt"), "b");
    EXPECT_EQ(readFile(destination / "dir" / "c.txt"), "c");
    EXPECT_EQ(readFile(destination / "dir" / "d.txt"), "d");
    const Text out = windowsForm(destination);
    // Five members give six paths, the closing report repeating the last. Reported paths are
    // already cleaned of dots and doubled separators, and a folder's path keeps its trailing
    // backslash.
    EXPECT_EQ(paths, (std::vector<Text>{out + "\\a.txt", out + "\\dir\\", out + "\\dir\\b.txt", out + "\\dir\\c.txt",
                                        out + "\\dir\\d.txt", out + "\\dir\\d.txt"}));
}

TEST_F(ExtractTest, NeverWritesThroughALinkInTheDestination) {
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    fs::create_directories(destination);
    writeFile(outside / "victim", "keep");
    fs::create_directory_symlink(outside, destination / "linked");
    fs::create_symlink(outside / "victim", destination / "file-link");
    // Three ways through a link: a file below a linked folder, a file whose own name is a link,
    // and a new folder below a linked one. Each must fail with 0 instead of replacing the link or
    // following it.
    EXPECT_EQ(extract(writeZip({{"linked/victim", "overwritten"}})), 0);
    EXPECT_EQ(extract(writeZip({{"file-link", "overwritten"}})), 0);
    EXPECT_EQ(extract(writeZip({{"linked/new/", "", 0, kFolder}})), 0);
    EXPECT_EQ(readFile(outside / "victim"), "keep");
    EXPECT_FALSE(fs::exists(outside / "new"));
}

TEST_F(ExtractTest, DestinationThatIsOrLiesUnderALinkIsRefused) {
    const fs::path real = root / "real";
    fs::create_directories(real / "sub");
    fs::create_directory_symlink(real, root / "link");
    // The link as the destination itself, an existing folder beneath it, and a missing one that
    // would have to be created beneath it. Checking the last level alone would let the second and
    // third pass.
    for (const fs::path& linked : {root / "link", root / "link" / "sub", root / "link" / "new"}) {
        destination = linked;
        EXPECT_EQ(extract(writeZip(filesNamed({"a"}))), 0) << linked;
        EXPECT_EQ(percents, std::vector<std::int32_t>{0}) << linked;
    }
    EXPECT_FALSE(fs::exists(real / "a"));
    EXPECT_FALSE(fs::exists(real / "sub" / "a"));
    EXPECT_FALSE(fs::exists(real / "new"));
}

// Another user swaps a folder for a link between two members: the extraction goes on writing
// into the folder it entered, never into the link's target.
TEST_F(ExtractTest, FolderSwappedForALinkMidwayIsNotWrittenThrough) {
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    struct Case {
        const char* what;
        fs::path swapped;  // relative to the destination
    };
    const Case cases[] = {{"the destination", ""}, {"a folder inside it", "dir"}};
    for (const Case& c : cases) {
        fs::remove_all(destination);
        fs::remove_all(root / "moved");
        const fs::path folder = c.swapped.empty() ? destination : destination / c.swapped;
        onReport = [&] {
            // Acts at the first report only, when "dir/" has been created and entered but no file
            // is written yet. Both files are thus written after the swap.
            if (percents.size() != 1) return;
            fs::rename(folder, root / "moved");
            fs::create_directory_symlink(outside, folder);
        };
        // Expects success: the files go into the renamed folder, which the back-end still holds,
        // so the swap neither diverts nor stops the extraction.
        EXPECT_EQ(extract(writeZip({{"dir/", "", 0, kFolder}, {"dir/a", "alpha"}, {"b", "beta"}})), 1) << c.what;
        onReport = nullptr;
        EXPECT_EQ(fs::directory_iterator(outside), fs::directory_iterator()) << c.what;
        fs::remove(folder);
    }
    EXPECT_EQ(readFile(root / "moved" / "a"), "alpha");  // the folder "dir", moved with what it got
}

TEST_F(ExtractTest, HardLinkedFileIsReplacedAndTheOtherLinkKeepsItsBytes) {
    fs::create_directories(destination);
    const fs::path other = root / "other-link";
    writeFile(other, "bytes of another file");
    // The mode belongs to the file, not to one of its names, so "a" is read-only as well once it
    // is linked.
    chmod(other.c_str(), 0444);
    fs::create_hard_link(other, destination / "a");
    EXPECT_EQ(extract(writeZip(filesNamed({"a"}))), 1);
    EXPECT_EQ(readFile(destination / "a"), "data of a");
    EXPECT_EQ(readFile(other), "bytes of another file");
    // A count of 1 shows that "a" now names a new file. Writing into the old one would have
    // changed the bytes under both names.
    EXPECT_EQ(fs::hard_link_count(other), 1u);
    struct stat status {};
    ASSERT_EQ(stat(other.c_str(), &status), 0);
    // Clearing read-only on the old file before replacing it would have changed other-link too, so
    // its mode must still be exactly 0444.
    EXPECT_EQ(status.st_mode & 07777, 0444u);
}

TEST_F(ExtractTest, DestinationPathOver259BytesFails) {
    fs::create_directories(destination);
    // Leaves one byte for the separator. With a destination of 40 bytes room is 218, and 40 + 1 +
    // 218 makes 259, the longest path accepted; one more byte must fail. The subtraction is
    // unsigned, so the temporary path has to stay shorter than 259 bytes.
    const std::size_t room = 259 - destination.string().size() - 1;
    EXPECT_EQ(extract(writeZip({{std::string(room, 'n').c_str(), "fits"}})), 1);
    EXPECT_EQ(extract(writeZip({{std::string(room + 1, 'n').c_str(), "too long"}})), 0);
    EXPECT_EQ(readFile(destination / std::string(room, 'n')), "fits");
}

TEST_F(ExtractTest, ArchiveOfOneFolderMember) {
    EXPECT_EQ(extract(writeZip({{"only/", "", 0, kFolder}})), 1);
    // The folder counts as a member like any other, so it gets its own report before the closing
    // one.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 100}));
    EXPECT_TRUE(fs::is_directory(destination / "only"));
}

TEST(ProgressPercent, DividesFirstInLongDouble) {
    struct Case {
        std::uint32_t done, count;
        std::int32_t percent;
    };
    // The percentage is cut down, not rounded, so the order and precision of the arithmetic show.
    // 53 of 100 gives 52 because the quotient falls just short; multiplying first would give an
    // exact 53. In plain double, 29 of 100 would come out as 28. A count of 0 gives 0 instead of a
    // division by zero, and the largest 32-bit counts must not overflow.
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

// Records the folders entered and created, over a set of existing folders and links.
class FolderRecorder : public DestinationFiles {
public:
    // Paths are matched as exact text, so a level has to arrive with its trailing backslash to be
    // found.
    std::vector<Text> existing{"C:\\", "C:\\a\\", "\\\\srv\\share\\", "\\\\srv\\share\\x\\"};
    std::vector<Text> links{"C:\\a\\link\\"};
    std::vector<Text> entered;
    std::vector<Text> created;
    // A missing level that cannot be created. Left empty, it refuses nothing.
    Text refuse;
    // Decides which 0x5C bytes are separators; a test replaces it to stand for another code page.
    LeadBytes rules = kGbkLeadBytes;
    const LeadBytes& pathLeadBytes() const override { return rules; }
    PathKind kindAt(const Text&) override { return PathKind::Nothing; }
    FolderEntry enterFolder(const Text& path, bool createMissing) override {
        // Links come first and are refused even when creating is allowed, and a refused path is
        // not recorded as entered.
        if (has(links, path)) return FolderEntry::Refused;
        const bool missing = !has(existing, path);
        if (missing) {
            if (!createMissing || path == refuse) return FolderEntry::Refused;
            created.push_back(path);
            // From here on the level counts as existing, so entering it again would report
            // Existing and not create it twice.
            existing.push_back(path);
        }
        entered.push_back(path);
        return missing ? FolderEntry::Created : FolderEntry::Existing;
    }
    std::unique_ptr<OutputFile> createFile(const Text&) override { return nullptr; }

private:
    static bool has(const std::vector<Text>& paths, const Text& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
};

TEST(CreateFolderPath, CreatesEachMissingLevelOutermostFirst) {
    FolderRecorder files;
    EXPECT_EQ(createFolderPath(files, "C:\\a\\b\\\x81\x5C\\c"), 1);
    EXPECT_EQ(files.created, (std::vector<Text>{"C:\\a\\b\\", "C:\\a\\b\\\x81\x5C\\", "C:\\a\\b\\\x81\x5C\\c\\"}));
    EXPECT_EQ(files.entered.front(), "C:\\");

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
    // Each row lists the levels a code page must find. In 932 the bytes 95 5C form one character,
    // but B1 is a character by itself, so the backslash after it separates. In 950 the bytes B3 5C
    // belong together as well.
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
        // Replaces the GBK default before the walk, since the path is split by the rules the
        // back-end reports.
        files.rules = LeadBytes::ofCodePage(c.codePage);
        EXPECT_EQ(createFolderPath(files, c.path), 1) << c.codePage << " " << c.path;
        EXPECT_EQ(files.created, c.created) << c.codePage << " " << c.path;
    }
}

TEST(EnterFolderPath, EntersEveryLevelFromTheRootAndStopsAtALink) {
    struct Case {
        const char* path;
        bool createMissing;
        int result;
        std::vector<Text> entered;
    };
    // The outermost level of a network path is the share, \\srv\share\, not the server alone. The
    // row with the link allows creating folders, to show that this does not help past a link.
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
        // Holds for the row that may create folders too, because its walk ends at the link before
        // it meets a missing level.
        EXPECT_TRUE(files.created.empty()) << c.path;
    }
}

// Archives made by other archivers at test time: Info-ZIP zip (with and without extended
// timestamps), Python's zipfile, 7-Zip and bsdtar, each extracted whole with its times.
constexpr time_t kSourceTime = 1600000000;  // 2020-09-13 12:26:40 UTC, an even second as MS-DOS times need

struct SourceFile {
    const char* name;
    std::string content;
};

// Built once and shared by all the runs. The files cover short text, a long run of one byte,
// varied digits and an empty file, the last having a time to restore but no data.
const std::vector<SourceFile>& sourceFiles() {
    static const std::vector<SourceFile> files = [] {
        std::string program;
        // Starts "0,919,838,", and the product stays below 400 million, well within an int.
        for (int i = 0; i < 50000; ++i) program += std::to_string(i * 7919 % 1000) + ",";
        return std::vector<SourceFile>{{"docs/a.txt", "first document\n"},
                                       {"docs/deep/b.bin", std::string(300000, '\x01')},
                                       {"bin/app.exe", program},
                                       {"empty.txt", ""}};
    }();
    return files;
}

class ToolArchiveTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (const SourceFile& f : sourceFiles()) {
            writeFile(root / "src" / f.name, f.content);
            // After the write, which would otherwise set the time to now. The folders get no fixed
            // time, and the test does not check theirs.
            setModified(root / "src" / f.name, kSourceTime);
        }
    }

    // Each archiver gets a fresh folder, so tools that update an existing archive.zip find none to
    // add to.
    const TempFolder folder{"gbsetup-tools"};
    const fs::path root = folder.path();
};

TEST_P(ToolArchiveTest, ExtractsEveryMemberWithItsTime) {
    // Run in the source folder with TZ=UTC, so MS-DOS times are the UTC times the engine reads.
    const std::string command = "cd '" + (root / "src").string() + "' && TZ=UTC " + GetParam() + " >/dev/null 2>&1";
    // The shell returns nonzero when the tool is not installed, so a missing archiver fails the
    // test instead of skipping it.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    Text destination = (root / "out").string();
    // Only the destination is turned to backslashes; the archive path below keeps its slashes,
    // while ExtractTest opens its archives by the backslash form.
    std::replace(destination.begin(), destination.end(), '/', '\\');
    Text archive = (root / "archive.zip").string();
    const auto archiveFile = openPosixArchive(archive);
    ASSERT_NE(archiveFile, nullptr);
    PosixDestinationFiles files;
    std::vector<std::int32_t> percents;
    const ExtractionResult result =
        extractArchiveWith(*archiveFile, files, destination, [&](const ExtractionProgress& p) {
            percents.push_back(p.percent);
            return ProgressAnswer::None;
        });
    EXPECT_EQ(result, ExtractionResult::Complete) << GetParam();
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(fs::is_directory(root / "out" / "docs" / "deep"));
    for (const SourceFile& f : sourceFiles()) {
        const fs::path path = root / "out" / f.name;
        EXPECT_TRUE(readFile(path) == f.content) << f.name;
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0) << f.name;
        // An exact match, which MS-DOS times can give only because the archiver ran in UTC and the
        // second is even.
        EXPECT_EQ(status.st_mtime, kSourceTime) << f.name;
    }
}

// Shell commands run inside src, so ../archive.zip lands in root. The Python script writes each
// folder before what it contains, as os.walk goes from the top down; zipfile adds no folder
// members by itself, and files in missing folders would fail under the absolute destination used
// here.
const char* const kArchivers[] = {
    "zip -qr ../archive.zip docs bin empty.txt",
    "zip -qrX ../archive.zip docs bin empty.txt",  // no extra fields: MS-DOS times only
    "python3 -c \"import os, zipfile\n"
    "z = zipfile.ZipFile('../archive.zip', 'w', zipfile.ZIP_DEFLATED)\n"
    "for top in ['docs', 'bin', 'empty.txt']:\n"
    "    z.write(top)\n"
    "    for folder, subfolders, names in os.walk(top):\n"
    "        for n in sorted(subfolders) + sorted(names): z.write(os.path.join(folder, n))\n"
    "z.close()\"",
    "7z a -tzip ../archive.zip docs bin empty.txt",
    "bsdtar --format zip -cf ../archive.zip docs bin empty.txt",
};

// Makes one test of each command, so a failing archiver does not hide the results of the others.
INSTANTIATE_TEST_SUITE_P(Archivers, ToolArchiveTest, ::testing::ValuesIn(kArchivers));

}  // namespace
}  // namespace gbsetup
