/*
 * Packs source trees into ZIP archives and checks the result with the project's own reader and
 * with outside tools. listSourceTree turns a folder into entries, writeArchive sends the archive
 * piece by piece to a sink, and readArchiveMembers, checkArchiveData and archiveSuitabilityProblem
 * examine the bytes. Source names are UTF-8 on disk and GBK in the archive. The tests need a POSIX
 * shell with unzip and python3.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "package/package_format.h"
#include "packer/files.h"
#include "packer/markers.h"
#include "packer/zip_reader.h"
#include "packer/zip_writer.h"
#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/files_posix.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// The leading colons are needed because gbsetup has a testing namespace of its own, which would
// hide GoogleTest's. GoogleTest makes a new fixture for each test, so tests do not share the
// folder.
class ArchiveTest : public ::testing::Test {
protected:
    // The tree mixes data that cannot shrink, data that shrink well, an empty file, a folder with
    // a non-ASCII name and a folder without files. One test calls this again to restore the tree
    // between its cases.
    void SetUp() override {
        writeFile(dir / "src/示例.exe", randomBytes(70000, 1));
        writeFile(dir / "src/readme.txt", std::string(50000, 'a'));
        writeFile(dir / "src/b/data.bin", randomBytes(3000, 2));
        writeFile(dir / "src/b/empty.txt", "");
        writeFile(dir / "src/a/深/notes.txt", "line\n");
        fs::create_directories(dir / "src/empty-folder");
        // An even second, since DOS times count in steps of two seconds and would round an odd
        // one.
        setModified(dir / "src/readme.txt", 1709214330);
    }

    // Runs the whole path from listing to finished archive, and also leaves it as out.zip. With no
    // fixedTime the entries keep the files' own times. The checks are EXPECT because ASSERT cannot
    // be used in a function that returns a value, so after a failure the helper still goes on and
    // may return an incomplete archive.
    ByteBuffer pack(const std::string& top, std::optional<std::int64_t> fixedTime, unsigned threads = 0) {
        std::vector<SourceEntry> entries;
        std::string error;
        EXPECT_TRUE(listSourceTree((dir / "src").string(), top, fixedTime, entries, error)) << error;
        ArchiveOptions options;
        options.threads = threads;
        ByteBuffer zip;
        // The pieces arrive in archive order, so appending them is enough to rebuild the file.
        const ArchiveSink collect = [&](ByteView bytes, std::string&) {
            zip.insert(zip.end(), bytes.begin(), bytes.end());
            return true;
        };
        EXPECT_TRUE(writeArchive(entries, collect, options, error)) << error;
        writeFile(dir / "out.zip", std::string(zip.begin(), zip.end()));  // for the ZIP tools
        return zip;
    }

    std::vector<ArchiveMember> members(const ByteBuffer& zip) {
        std::vector<ArchiveMember> list;
        std::string error;
        EXPECT_TRUE(readArchiveMembers(zip, list, error)) << error;
        return list;
    }

    TempFolder dir;
};

TEST(DosTime, IsTheUtcTimeClampedToTheFormatsRange) {
    // The high half is the date: (2024 - 1980) << 9 | 2 << 5 | 29 = 0x585D. The low half is the
    // time: 13 << 11 | 45 << 5 | 30 / 2 = 0x6DAF.
    EXPECT_EQ(dosDateTime(1709214330), 0x585D6DAFu);  // 2024-02-29 13:45:30 UTC
    // Year 0, month 1 and day 1 give 0x0021; month and day start at 1, so an all-zero date would
    // not be valid.
    EXPECT_EQ(dosDateTime(0), 0x00210000u);           // before 1980: 1980-01-01 00:00
}

// The result is the marker's own text, not a position in the data: with "tail" behind the marker
// the comparison still sees the marker alone. Null means no marker.
const char* markerIn(const std::string& s) {
    return packageMarkerIn(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(PackageMarkers, AreFoundAnywhereInData) {
    const std::string open = fieldFormat(Field::Cover).open;
    EXPECT_STREQ(markerIn("<<x" + open + "tail"), open.c_str());
    EXPECT_STREQ(markerIn(std::string("ab") + kIntegrityMarkers.close), kIntegrityMarkers.close);
    // A marker that lacks its last byte is not one, even where the data end.
    EXPECT_EQ(markerIn(open.substr(0, open.size() - 1)), nullptr);
    EXPECT_EQ(markerIn("<"), nullptr);
}

// Sorting goes by unsigned GBK bytes, so the name that starts with 0xCA comes after the ASCII
// names. A folder's name ends in "/", which puts it directly before the names that begin with it;
// the installer needs the folder member first.
TEST_F(ArchiveTest, MembersAreSortedWithEachFolderBeforeItsContents) {
    const ByteBuffer zip = pack("\xca\xbe\xc0\xfd", std::nullopt);  // 示例
    std::vector<std::string> names;
    for (const ArchiveMember& m : members(zip)) {
        names.push_back(m.name);
        EXPECT_EQ(m.folder, m.name.back() == '/') << m.name;
    }
    const std::string top = "\xca\xbe\xc0\xfd/";
    const std::vector<std::string> expected = {top,
                                               top + "a/",
                                               top + "a/\xc9\xee/",
                                               top + "a/\xc9\xee/notes.txt",
                                               top + "b/",
                                               top + "b/data.bin",
                                               top + "b/empty.txt",
                                               top + "empty-folder/",
                                               top + "readme.txt",
                                               top + "\xca\xbe\xc0\xfd.exe"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(archiveSuitabilityProblem(zip, members(zip)), "");
}

TEST_F(ArchiveTest, InfoZipExtractsContentsAndTimes) {
    // An empty top puts the members at the root of the archive, without a folder around them.
    const ByteBuffer zip = pack("", std::nullopt);
    ASSERT_EQ(shell("unzip -t -qq '" + (dir / "out.zip").string() + "' >/dev/null"), 0);
    ASSERT_EQ(shell("cd '" + dir.path().string() + "' && mkdir x && cd x && unzip -qq ../out.zip"), 0);
    EXPECT_EQ(readFile(dir / "x/readme.txt"), readFile(dir / "src/readme.txt"));
    EXPECT_EQ(readFile(dir / "x/b/data.bin"), readFile(dir / "src/b/data.bin"));
    EXPECT_EQ(readFile(dir / "x/b/empty.txt"), "");
    // Names stay GBK bytes: this is how the installer reads them.
    EXPECT_EQ(readFile(dir.path() / "x/a/\xc9\xee/notes.txt"), "line\n");
    EXPECT_EQ(readFile(dir.path() / "x/\xca\xbe\xc0\xfd.exe"), readFile(dir / "src/示例.exe"));
    struct stat st;
    ASSERT_EQ(::stat((dir / "x/readme.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1709214330);

    std::string error;
    EXPECT_TRUE(checkArchiveData(zip, members(zip), error)) << error;
    for (const ArchiveMember& m : members(zip)) {
        if (m.name == "readme.txt") {
            EXPECT_EQ(m.modified, 1709214330);
            // Method 8 is deflate and method 0 is stored. The repeated letter shrinks to almost
            // nothing, while deflating random bytes would only add overhead.
            EXPECT_EQ(m.method, 8);
        }
        if (m.name == "\xca\xbe\xc0\xfd.exe") {
            EXPECT_EQ(m.method, 0) << "incompressible data are stored";
        }
    }
}

// The fixed time replaces the time of every member, folders included, and the work of several
// threads must still come out in one order. Otherwise the same input could not be packed twice
// into identical bytes.
TEST_F(ArchiveTest, SameInputsGiveTheSameBytesWhateverTheThreadCount) {
    const ByteBuffer one = pack("T", 1700000000, 1);
    const ByteBuffer four = pack("T", 1700000000, 4);
    EXPECT_EQ(one, four);
    for (const ArchiveMember& m : members(one)) EXPECT_EQ(m.modified, 1700000000) << m.name;
    // Changes only a file's time, not its contents: the archive must stay the same with a fixed
    // time and differ without one.
    setModified(dir / "src/readme.txt", 1600000000);
    EXPECT_EQ(pack("T", 1700000000, 2), one) << "a fixed time hides the files' own times";
    EXPECT_NE(pack("T", std::nullopt, 2), one);
}

TEST_F(ArchiveTest, AFailingSinkStopsTheWritingWithItsError) {
    std::vector<SourceEntry> entries;
    std::string error;
    ASSERT_TRUE(listSourceTree((dir / "src").string(), "", std::nullopt, entries, error)) << error;
    int calls = 0;
    const ArchiveSink fullDisk = [&](ByteView, std::string& why) {
        // Accepts two pieces and refuses the third. The count of 3 below shows that the writer
        // does not call the sink again after a failure, and the sink's own message must arrive in
        // error unchanged.
        if (++calls < 3) return true;
        why = "no space left";
        return false;
    };
    EXPECT_FALSE(writeArchive(entries, fullDisk, ArchiveOptions(), error));
    EXPECT_EQ(error, "no space left");
    EXPECT_EQ(calls, 3);
}

// A packed file may itself contain package markers, as another installer does. Anyone who searches
// the finished file for markers would then find the inner ones, so they must not be visible in the
// archive's bytes.
TEST_F(ArchiveTest, MemberDataNeverShowAPackageMarker) {
    // Random data around the markers: deflate would keep them in a stored block.
    std::string inner = randomBytes(40000, 3);
    inner.insert(30000, fieldFormat(Field::SoftwareName).open);
    inner.insert(20000, kIntegrityMarkers.open);
    writeFile(dir / "src/inner-setup.exe", inner);
    const ByteBuffer zip = pack("", std::nullopt);
    bool found = false;
    for (const ArchiveMember& m : members(zip)) {
        if (m.name != "inner-setup.exe") continue;
        found = true;
        // Data this random would normally be stored, as the other .exe is, and the markers would
        // stay readable. Their presence forces deflate even though it saves nothing.
        EXPECT_EQ(m.method, 8);
    }
    EXPECT_TRUE(found);
    std::string error;
    EXPECT_TRUE(checkArchiveData(zip, members(zip), error)) << error;
    // Searches the whole archive, so names and headers are covered as well as member data.
    EXPECT_EQ(packageMarkerIn(zip.data(), zip.size()), nullptr);
    ASSERT_EQ(shell("cd '" + dir.path().string() + "' && mkdir x && cd x && unzip -qq ../out.zip inner-setup.exe"), 0);
    // Only the stored form hides the markers; extraction must give them back byte for byte.
    EXPECT_EQ(readFile(dir / "x/inner-setup.exe"), inner);
}

TEST_F(ArchiveTest, RefusesTreesTheInstallerCannotCarry) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* mustMention;
    };
    // The reserved name is tried in a subfolder and with an extension, since Windows reserves AUX
    // in both. Windows also drops a trailing blank and takes what follows a colon as a stream
    // name, so neither name would survive extraction.
    const Case cases[] = {
        {"link", [](const fs::path& s) { fs::create_symlink("/etc/passwd", s / "link"); }, "symbolic link"},
        {"reserved", [](const fs::path& s) { writeFile(s / "sub/aux.txt", "x"); }, "reserved device name"},
        {"not GBK", [](const fs::path& s) { writeFile(s / fs::u8path("snow☃.txt"), "x"); }, "☃"},
        {"trailing blank", [](const fs::path& s) { writeFile(s / "name ", "x"); }, "blank"},
        {"colon", [](const fs::path& s) { writeFile(s / "file:stream", "x"); }, "\":\""},
    };
    for (const Case& c : cases) {
        TempFolder scratch;
        // With one good file present, a refusal cannot come from the check for a tree without
        // files.
        writeFile(scratch / "src/ok.txt", "ok");
        c.make(scratch / "src");
        std::vector<SourceEntry> entries;
        std::string error;
        EXPECT_FALSE(listSourceTree((scratch / "src").string(), "", std::nullopt, entries, error)) << c.what;
        EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.what << ": " << error;
    }
    TempFolder empty;
    fs::create_directories(empty / "src/only-folders");
    std::vector<SourceEntry> entries;
    std::string error;
    // Neither the subfolder nor the top folder "T" counts as content: at least one file is
    // required.
    EXPECT_FALSE(listSourceTree((empty / "src").string(), "T", std::nullopt, entries, error));
    EXPECT_NE(error.find("no files"), std::string::npos) << error;
}

// Names that differ only in letter case would overwrite each other on Windows. The comparison
// works on GBK characters within one folder, so a file clashes with a folder too, but equal names
// in different folders do not. The message gives the pair in byte order, capitals first, after the
// path of the folder that holds them.
TEST_F(ArchiveTest, RefusesNamesThatWindowsTakesForOne) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // UTF-8 paths under the source; a trailing "/" makes a folder
        const char* mustMention;         // empty: the tree is accepted
    };
    // Folding case byte by byte would fail here: the GBK codes of 丄 and 乤 are 0x81 0x41 and 0x81
    // 0x61, whose second bytes look like "A" and "a" although the characters are unrelated. With 東
    // the letter after the character must still be folded.
    const Case cases[] = {
        {"files", {"a.txt", "A.txt"}, "\"A.txt\" and \"a.txt\" differ only in letter case"},
        {"folders", {"Docs/x.txt", "docs/y.txt"}, "\"Docs\" and \"docs\""},
        {"file and folder", {"bin", "BIN/x"}, "\"BIN\" and \"bin\""},
        {"deeper down", {"示例/Ω.txt", "示例/ω.txt"}, "示例: \"Ω.txt\" and \"ω.txt\""},
        {"letters after a character ending in 0x7C", {"東a", "東A"}, "\"東A\" and \"東a\""},
        {"trail bytes that look like letters", {"丄.txt", "乤.txt"}, ""},
        {"same name in two folders", {"a/x.txt", "b/X.txt"}, ""},
    };
    for (const Case& c : cases) {
        TempFolder scratch;
        // The source file system must be case-sensitive, or the second name would open the first
        // file instead of making another.
        for (const std::string& f : c.files) {
            if (f.back() == '/') fs::create_directories(scratch / ("src/" + f));
            else writeFile(scratch / ("src/" + f), f);
        }
        std::vector<SourceEntry> entries;
        std::string error;
        const bool listed = listSourceTree((scratch / "src").string(), "", std::nullopt, entries, error);
        if (*c.mustMention == '\0') {
            EXPECT_TRUE(listed) << c.what << ": " << error;
        } else {
            EXPECT_FALSE(listed) << c.what;
            EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.what << ": " << error;
        }
    }
}

// Listed, then changed before it is read: what the listing saw is packed, or nothing.
TEST_F(ArchiveTest, AFileReplacedAfterListingIsNotPacked) {
    writeFile(dir / "secret.txt", "not for the installer");
    // Has the same contents as the original, so the third case can only be refused by noticing
    // that it is another file, not by comparing data.
    writeFile(dir / "copy/b/data.bin", readFile(dir / "src/b/data.bin"));
    struct Case {
        const char* what;
        std::function<void()> swap;
        const char* file;  // named in the error
        const char* mustMention;
    };
    // The second case puts an ordinary file in place, so a check for links alone would miss it. In
    // the third the file itself is no link; only a folder on its path is.
    const Case cases[] = {
        {"a file swapped for a link",
         [&] {
             fs::remove(dir / "src/readme.txt");
             fs::create_symlink(dir / "secret.txt", dir / "src/readme.txt");
         },
         "src/readme.txt", "symbolic link"},
        {"a file swapped for another file", [&] { fs::rename(dir / "secret.txt", dir / "src/readme.txt"); },
         "src/readme.txt", "no longer the file"},
        {"a folder on its path swapped for a link to a copy",
         [&] {
             fs::rename(dir / "src/b", dir / "old-b");
             fs::create_directory_symlink(dir / "copy/b", dir / "src/b");
         },
         "src/b/data.bin", "no longer the file"},
    };
    for (const Case& c : cases) {
        // Restores the tree that the end of the previous round removed. The secret is written
        // again as well, because the second case moves it into the tree.
        SetUp();
        writeFile(dir / "secret.txt", "not for the installer");
        std::vector<SourceEntry> entries;
        std::string error;
        ASSERT_TRUE(listSourceTree((dir / "src").string(), "", std::nullopt, entries, error)) << error;
        // Must run between listing and writing: a swap before the listing would simply be listed,
        // and one after the writing would have no effect.
        c.swap();
        ByteBuffer zip;
        const ArchiveSink collect = [&](ByteView bytes, std::string&) {
            zip.insert(zip.end(), bytes.begin(), bytes.end());
            return true;
        };
        EXPECT_FALSE(writeArchive(entries, collect, ArchiveOptions(), error)) << c.what;
        EXPECT_NE(error.find((dir / c.file).string()), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.what << ": " << error;
        const std::string secret = "not for the installer";
        // Pieces may have reached the sink before the failure, so what was collected is searched
        // as well.
        EXPECT_EQ(std::search(zip.begin(), zip.end(), secret.begin(), secret.end()), zip.end()) << c.what;
        // remove_all deletes a link without following it, so copy/b survives the third case. It
        // accepts a missing path too, which old-b is in the first two rounds.
        fs::remove_all(dir / "src");
        fs::remove_all(dir / "old-b");
    }
}

TEST(ArchiveSuitability, RefusesArchivesTheInstallerWouldNotExtractWhole) {
    TempFolder dir;
    writeFile(dir / "make.py", R"(
import sys, zipfile
def make(path, members, **kw):
    with zipfile.ZipFile(path, 'w', **kw) as z:
        for name, data in members:
            z.writestr(name, data)
make(sys.argv[1] + '/no-folder.zip', [('dir/a.txt', 'a')])
make(sys.argv[1] + '/traversal.zip', [('../a.txt', 'a')])
make(sys.argv[1] + '/bzip2.zip', [('a.txt', 'a' * 100)], compression=zipfile.ZIP_BZIP2)
make(sys.argv[1] + '/utf8.zip', [('\u793a.txt', 'a')])
make(sys.argv[1] + '/fine.zip', [('dir/', ''), ('dir/a.txt', 'a')])
make(sys.argv[1] + '/case.zip', [('Dir/', ''), ('Dir/a.txt', 'a'), ('dir/', ''), ('dir/A.TXT', 'b')])
make(sys.argv[1] + '/twice.zip', [('a.txt', 'a'), ('a.txt', 'b')])
make(sys.argv[1] + '/other-archiver.zip', [('./a.txt', 'a'), ('./dir/', ''), ('dir//b.txt', 'b'), ('dir/./c', 'c')])
make(sys.argv[1] + '/dot-twice.zip', [('a.txt', 'a'), ('./a.txt', 'b')])
make(sys.argv[1] + '/doubled-no-folder.zip', [('dir//b.txt', 'b')])
make(sys.argv[1] + '/dot-dot.zip', [('./../a.txt', 'a')])
)");
    ASSERT_EQ(shell("python3 '" + (dir / "make.py").string() + "' '" + dir.path().string() + "'"), 0);
    // Each archive is paired with text its refusal must contain; an empty text means it is
    // accepted. Method 12 is bzip2. Paths are compared after "." parts and doubled slashes are
    // removed, so "./a.txt" clashes with "a.txt", and "dir//b.txt" still needs a member for "dir".
    const std::pair<const char*, const char*> cases[] = {
        {"no-folder.zip", "no folder member for \"dir\""},
        {"traversal.zip", ".."},
        {"bzip2.zip", "method 12"},
        {"utf8.zip", "UTF-8"},
        {"case.zip", "member \"dir/\" and member \"Dir/\" would be one on Windows"},
        {"twice.zip", "member \"a.txt\": comes twice"},
        // Read as the installer reads them: ./a.txt is a.txt, dir//b.txt is dir/b.txt.
        {"other-archiver.zip", ""},
        {"dot-twice.zip", "member \"./a.txt\" and member \"a.txt\" name the same file"},
        {"doubled-no-folder.zip", "no folder member for \"dir\""},
        {"dot-dot.zip", ".."},
        {"fine.zip", ""}};
    for (const auto& [file, mention] : cases) {
        ByteBuffer zip;
        std::vector<ArchiveMember> list;
        std::string error;
        ASSERT_TRUE(readFileBytes((dir / file).string(), 1u << 20, zip, error)) << error;
        // Reading must succeed even for archives that are refused next: the reader only parses,
        // and archiveSuitabilityProblem decides whether the installer could extract the result.
        ASSERT_TRUE(readArchiveMembers(zip, list, error)) << file << ": " << error;
        const std::string problem = archiveSuitabilityProblem(zip, list);
        if (*mention == '\0') {
            EXPECT_EQ(problem, "") << file;
        } else {
            EXPECT_NE(problem.find(mention), std::string::npos) << file << ": " << problem;
        }
    }
}

TEST(ArchiveReading, DamagedArchivesGiveReasonsNotCrashes) {
    std::vector<ArchiveMember> list;
    std::string error;
    // Only the signature of the end record, which needs at least 22 bytes.
    const ByteBuffer tooShort = {'P', 'K', 5, 6};
    EXPECT_FALSE(readArchiveMembers(tooShort, list, error));
    ByteBuffer endOnly(22, 0);
    endOnly[0] = 'P', endOnly[1] = 'K', endOnly[2] = 5, endOnly[3] = 6;
    endOnly[10] = 1;   // one entry
    // 46 bytes is the fixed part of one directory entry, so the size suits the count. But the file
    // has just 22 bytes, and a reader that trusted the fields would run past the buffer.
    endOnly[12] = 46;  // directory of 46 bytes at offset 0: past the end record
    EXPECT_FALSE(readArchiveMembers(endOnly, list, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace gbsetup::packer
