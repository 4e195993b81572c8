// What an extraction notes for the uninstall record, on the POSIX back-end.
#include "install/written_entries.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "install/extract_posix.h"
#include "support/zip_builder.h"

namespace gbsetup {
namespace {

namespace fs = std::filesystem;
using testing::TestMember;

Text windowsForm(const fs::path& path) {
    Text text = path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

TEST(WrittenEntries, NotesEveryFileWrittenAndOnlyTheFoldersItCreated) {
    char pattern[] = "/tmp/gbsetup-written-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "out" / "Tool" / "old");  // there before: not the installation's
    std::ofstream(root / "out" / "Tool" / "old" / "keep.txt") << "user";
    constexpr std::uint32_t kFolder = 0x10;
    const std::vector<TestMember> members = {
        {"Tool/", "", 0, kFolder},     {"Tool/tool.exe", "program"},    {"Tool/old/", "", 0, kFolder},
        {"Tool/old/new.dat", "n"},     {"Tool/data/", "", 0, kFolder},  {"Tool/data/deep/", "", 0, kFolder},
        {"Tool/data/deep/a.dat", "a"}, {"Tool/empty/", "", 0, kFolder}, {"readme.txt", "r"},
    };
    std::ofstream(root / "archive.zip", std::ios::binary) << testing::writeZip(members);

    const auto archive = openPosixArchive(windowsForm(root / "archive.zip"));
    ASSERT_NE(archive, nullptr);
    PosixDestinationFiles files;
    WrittenEntries written(files);
    const Text destination = windowsForm(root / "out");
    ASSERT_EQ(extractArchiveWith(*archive, written, destination,
                                 [](const ExtractionProgress&) { return ProgressAnswer::None; }),
              ExtractionResult::Complete);

    EXPECT_EQ(relativeTo(destination + "\\", written.files()),
              (std::vector<Text>{"Tool\\tool.exe", "Tool\\old\\new.dat", "Tool\\data\\deep\\a.dat", "readme.txt"}));
    EXPECT_EQ(relativeTo(destination + "\\", written.createdFolders()),
              (std::vector<Text>{"Tool\\data", "Tool\\data\\deep", "Tool\\empty"}));
    EXPECT_EQ(relativeTo("C:\\elsewhere\\", written.files()), std::vector<Text>());
    EXPECT_EQ(written.bytesWritten(), std::string("program"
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
    constexpr std::uint32_t kFolder = 0x10;
    std::ofstream(root / "archive.zip", std::ios::binary)
        << testing::writeZip({{"./Tool/", "", 0, kFolder}, {"./Tool//tool.exe", "program"}, {"./readme.txt", "r"}});

    const auto archive = openPosixArchive(windowsForm(root / "archive.zip"));
    ASSERT_NE(archive, nullptr);
    PosixDestinationFiles files;
    WrittenEntries written(files);
    const Text destination = windowsForm(root / "out");
    ASSERT_EQ(extractArchiveWith(*archive, written, destination,
                                 [](const ExtractionProgress&) { return ProgressAnswer::None; }),
              ExtractionResult::Complete);
    EXPECT_EQ(relativeTo(destination + "\\", written.files()), (std::vector<Text>{"Tool\\tool.exe", "readme.txt"}));
    EXPECT_EQ(relativeTo(destination + "\\", written.createdFolders()), std::vector<Text>{"Tool"});
    fs::remove_all(root);
}

}  // namespace
}  // namespace gbsetup
