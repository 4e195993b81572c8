// Archives made by other archivers at test time: Info-ZIP zip (with and without extended
// timestamps), Python's zipfile, 7-Zip and bsdtar, each extracted whole with its times.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "install/extract_engine.h"
#include "install/extract_posix.h"
#include "support/files.h"
#include "support/files_posix.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {

namespace fs = std::filesystem;
using namespace gbsetup::testing;

constexpr time_t kSourceTime = 1600000000;  // 2020-09-13 12:26:40 UTC, an even second as MS-DOS times need

struct SourceFile {
    const char* name;
    std::string content;
};

// Built once and shared, so the fixture that writes the files and the test that compares them use
// the same contents. They cover a short text, a long run of one byte, a larger varied file and an
// empty one.
const std::vector<SourceFile>& sourceFiles() {
    static const std::vector<SourceFile> files = [] {
        std::string program;
        // The numbers run 0, 919, 838 and so on, repeating after 1000 steps: about 194 KB that is
        // the same on each run.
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
            // The time is set after writing, because writing would change it again.
            setModified(root / "src" / f.name, kSourceTime);
        }
    }

    // Must stay above root: members are initialized in declaration order, and root is taken from
    // this folder's path.
    const TempFolder folder{"gbsetup-tools"};
    const fs::path root = folder.path();
};

TEST_P(ToolArchiveTest, ExtractsEveryMemberWithItsTime) {
    // Run in the source folder with TZ=UTC, so MS-DOS times are the UTC times the engine reads.
    const std::string command = "cd '" + (root / "src").string() + "' && TZ=UTC " + GetParam() + " >/dev/null 2>&1";
    // The tool's output is discarded, so the command is printed on failure. A missing tool fails
    // the test here.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    Text destination = (root / "out").string();
    // The engine is given a destination with backslashes, while the checks below look for the
    // results under the ordinary slash path.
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
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole contents.
        EXPECT_TRUE(readFile(path) == f.content) << f.name;
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0) << f.name;
        EXPECT_EQ(status.st_mtime, kSourceTime) << f.name;
    }
}

// Each command packs the same names relative to the source folder and writes the archive one level
// above it, outside the packed tree. The Python script adds folders as members too; os.walk yields
// nothing for empty.txt, which z.write(top) has already added.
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

INSTANTIATE_TEST_SUITE_P(Archivers, ToolArchiveTest, ::testing::ValuesIn(kArchivers));

}  // namespace
}  // namespace gbsetup
