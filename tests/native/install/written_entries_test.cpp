// What an extraction notes for the uninstall record, on the POSIX back-end.
#include "install/written_entries.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "archive/extract_posix.h"
#include "support/zip_builder.h"

namespace gbsetup {
namespace {

namespace fs = std::filesystem;
using testing::TestMember;

// The archive and destination functions are given paths with backslashes in these tests, so
// "/tmp/x" becomes "\tmp\x".
Text windowsForm(const fs::path& path) {
    Text text = path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Marks a member as a folder when given as its fourth field; the file members leave that field
// out.
constexpr std::uint32_t kFolder = 0x10;

// What WrittenEntries noted of one extraction into root/out.
struct Noted {
    // Starts as Failed, so an archive that does not open cannot pass for a complete extraction.
    ExtractionResult result = ExtractionResult::Failed;
    Text destination;
    std::vector<Text> files;
    std::vector<Text> createdFolders;
    std::uint64_t bytes = 0;
};

// Writes the members to a zip file, extracts it through a WrittenEntries and returns copies of
// what that noted, since the object itself ends with this call.
Noted extractNoting(const fs::path& root, const std::vector<TestMember>& members) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is opened for reading.
    std::ofstream(root / "archive.zip", std::ios::binary) << testing::writeZip(members);
    Noted noted;
    const auto archive = openPosixArchive(windowsForm(root / "archive.zip"));
    // An ASSERT would return without a value, which a function with a result cannot do; hence
    // EXPECT and a return of its own.
    EXPECT_NE(archive, nullptr);
    if (!archive) return noted;
    // WrittenEntries is built on these files and handed to the extraction in their place. It is
    // declared after them, so they are still there when it is destroyed.
    PosixDestinationFiles files;
    WrittenEntries written(files);
    noted.destination = windowsForm(root / "out");
    noted.result = extractArchiveWith(*archive, written, noted.destination,
                                      [](const ExtractionProgress&) { return ProgressAnswer::None; });
    noted.files = written.files();
    noted.createdFolders = written.createdFolders();
    noted.bytes = written.bytesWritten();
    return noted;
}

TEST(WrittenEntries, NotesEveryFileWrittenAndOnlyTheFoldersItCreated) {
    // mkdtemp writes the folder's real name over the X characters, so this must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/gbsetup-written-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    // This creates Tool as well as Tool/old. Neither may show up among the created folders,
    // although the archive has an entry for both.
    fs::create_directories(root / "out" / "Tool" / "old");  // there before: not the installation's
    std::ofstream(root / "out" / "Tool" / "old" / "keep.txt") << "user";
    const Noted noted = extractNoting(root, {
                                                {"Tool/", "", 0, kFolder},
                                                {"Tool/tool.exe", "program"},
                                                {"Tool/old/", "", 0, kFolder},
                                                {"Tool/old/new.dat", "n"},
                                                {"Tool/data/", "", 0, kFolder},
                                                {"Tool/data/deep/", "", 0, kFolder},
                                                {"Tool/data/deep/a.dat", "a"},
                                                {"Tool/empty/", "", 0, kFolder},
                                                {"readme.txt", "r"},
                                            });
    ASSERT_EQ(noted.result, ExtractionResult::Complete);

    // The destination has no trailing backslash, so one is added to make the prefix that
    // relativeTo takes off: what is left is "Tool\tool.exe".
    EXPECT_EQ(relativeTo(noted.destination + "\\", noted.files),
              (std::vector<Text>{"Tool\\tool.exe", "Tool\\old\\new.dat", "Tool\\data\\deep\\a.dat", "readme.txt"}));
    EXPECT_EQ(relativeTo(noted.destination + "\\", noted.createdFolders),
              (std::vector<Text>{"Tool\\data", "Tool\\data\\deep", "Tool\\empty"}));
    // Paths that do not start with the given prefix are dropped, not returned in full.
    EXPECT_EQ(relativeTo("C:\\elsewhere\\", noted.files), std::vector<Text>());
    // The count is of unpacked content: 7 + 1 + 1 + 1 = 10 bytes. Folders add nothing, and neither
    // does keep.txt, which was there before.
    EXPECT_EQ(noted.bytes, std::string("program"
                                       "n"
                                       "a"
                                       "r")
                               .size());
    fs::remove_all(root);
}

// What the uninstall record keeps is the name as read: "./Tool//tool.exe" is Tool\tool.exe.
TEST(WrittenEntries, NotesNamesOfOtherArchiversAsTheyWereRead) {
    char pattern[] = "/tmp/gbsetup-written-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const Noted noted =
        extractNoting(root, {{"./Tool/", "", 0, kFolder}, {"./Tool//tool.exe", "program"}, {"./readme.txt", "r"}});
    ASSERT_EQ(noted.result, ExtractionResult::Complete);
    EXPECT_EQ(relativeTo(noted.destination + "\\", noted.files), (std::vector<Text>{"Tool\\tool.exe", "readme.txt"}));
    // Tool has its own entry and is also part of the path of tool.exe, yet it is noted once.
    EXPECT_EQ(relativeTo(noted.destination + "\\", noted.createdFolders), std::vector<Text>{"Tool"});
    fs::remove_all(root);
}

}  // namespace
}  // namespace gbsetup
