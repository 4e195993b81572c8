// pack, then extract with the installer's own extraction engine: the tree comes back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "archive/extract_engine.h"
#include "archive/extract_posix.h"
#include "package/package.h"
#include "package/pe_payload.h"
#include "packer/commands.h"
#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/files_posix.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// What the source and extracted trees are compared by, path for path.
struct Entry {
    std::string contents;  // files only
    bool folder;
    // Whole seconds since the epoch for a file, 0 for a folder.
    std::int64_t modified;
};

// Relative path (UTF-8) -> what is there.
std::map<std::string, Entry> treeAt(const fs::path& root) {
    std::map<std::string, Entry> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st;
        ::stat(e.path().c_str(), &st);
        const bool folder = e.is_directory();
        // Folder times are set to 0 on both sides, so the comparison ignores them; adding files to
        // a folder changes its time anyway.
        tree[fs::relative(e.path(), root).string()] = {folder ? "" : readFile(e.path()), folder,
                                                       folder ? 0 : static_cast<std::int64_t>(st.st_mtime)};
    }
    return tree;
}

// Each compression: deflate, LZMA members and a solid archive.
TEST(RoundTrip, TheInstallersEngineExtractsTheSourceTreeBack) {
    const char* const compressions[] = {"", "compression = \"lzma\"\n", "compression = \"lzma\"\nsolid = true\n"};
    for (const char* compression : compressions) {
        SCOPED_TRACE(compression);
        // A new folder per compression, so files extracted in one round cannot hide a member
        // missing in the next.
        TempFolder dir;
        const fs::path top = dir / "program";
        writeFile(top / "示例.exe", minimalPe());
        // 0x5C is the backslash in ASCII, so code that looks for separators byte by byte would
        // split this name in two.
        writeFile(top / "乗り物.txt", "trail byte 0x5C in the name");
        writeFile(top / "数据/深层/说明.txt", std::string(100000, 'x') + "end");
        writeFile(top / "数据/empty.bin", "");
        // Random bytes hardly compress, in contrast to the long run of x above.
        writeFile(top / "数据/noise.bin", randomBytes(70000, 5));
        // No file path implies this folder, so it comes back only if it is stored as a member of
        // its own.
        fs::create_directories(top / "空文件夹");
        std::int64_t t = 1500000000;
        // The odd step gives every file its own time, and every other one an odd second:
        // 1500003601, then 1500007202. ZIP's basic time field counts in steps of two seconds and
        // could not hold the odd ones.
        for (const auto& e : fs::recursive_directory_iterator(top))
            if (e.is_regular_file()) setModified(e.path(), t += 3601);
        writeFile(dir / "stub.exe", minimalPe());
        writeFile(dir / "gbsetup.toml", std::string("name = \"示例\"\nsource = \"program\"\n") + compression);
        // The times set above are expected back at the end, hence --keep-file-times.
        const CommandResult packed =
            runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "stub.exe").string(),
                                 "--out", (dir / "setup.exe").string(), "--keep-file-times"});
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        const CommandResult verified = runCommand(runVerify, {(dir / "setup.exe").string()});
        EXPECT_EQ(verified.exitCode, 0) << verified.err;

        const std::string installer = readFile(dir / "setup.exe");
        const ByteBuffer installerBytes(installer.begin(), installer.end());
        const PackageReading reading = readPackage(appendedPackage(installerBytes));
        ASSERT_EQ(reading.verdict, PackageVerdict::Accepted);
        const ByteBuffer archive = reading.settings.archiveBytes.toBuffer();
        // The engine's archive is opened by path, so the bytes taken out of the package need a
        // file of their own.
        writeFile(dir / "archive.zip", std::string(archive.begin(), archive.end()));

        const auto archiveFile = openPosixArchive((dir / "archive.zip").string());
        ASSERT_NE(archiveFile, nullptr);
        PosixDestinationFiles files;
        fs::create_directories(dir / "target");
        std::vector<std::int32_t> percents;
        std::vector<Text> paths;
        const ExtractionResult result =
            extractArchiveWith(*archiveFile, files, (dir / "target").string(), [&](const ExtractionProgress& p) {
                percents.push_back(p.percent);
                paths.push_back(p.currentPath);
                return ProgressAnswer::None;
            });
        ASSERT_EQ(result, ExtractionResult::Complete);
        EXPECT_EQ(percents.back(), 100);
        // A report for each of the 9 members (the top folder too), then the closing one.
        EXPECT_EQ(percents.size(), 10u);
        // Ten reports with nine different paths mean that the closing report repeats a path
        // already seen.
        EXPECT_EQ(std::set<Text>(paths.begin(), paths.end()).size(), 9u) << "each member is reported by its path";

        const auto expected = treeAt(top);
        // The archive's top folder bears the software name, so the source tree reappears one level
        // below the target.
        const auto extracted = treeAt(dir / "target/示例");
        // With equal sizes, finding each expected path below also proves that nothing extra was
        // extracted. Both maps hold 8 entries, as the top folder itself is not listed.
        ASSERT_EQ(extracted.size(), expected.size());
        for (const auto& [path, entry] : expected) {
            const auto found = extracted.find(path);
            ASSERT_NE(found, extracted.end()) << path;
            EXPECT_EQ(found->second.folder, entry.folder) << path;
            EXPECT_EQ(found->second.contents, entry.contents) << path;
            EXPECT_EQ(found->second.modified, entry.modified) << path;
        }
    }
}

}  // namespace
}  // namespace gbsetup::packer
