// The Windows packer's own file checks, under Wine: a listed file that is replaced before it
// is read is not packed, and a config names only files in its own folder tree.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "packer/config.h"
#include "packer/zip_writer.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// The sink accepts and drops every byte, so output can't be what fails: a false result comes from
// the entries or from building the archive.
bool packs(const std::vector<SourceEntry>& entries, std::string& error) {
    const ArchiveSink discard = [](ByteView, std::string&) { return true; };
    return writeArchive(entries, discard, ArchiveOptions(), error);
}

TEST(ListedFiles, AreReadOnlyWhileTheyAreTheFilesThatWereListed) {
    const TempFolder scratch("打包");
    writeFile(scratch / "src/说明.txt", "listed");
    writeFile(scratch / "src/b/data.bin", "listed too");
    writeFile(scratch / "replacement.txt", "not for the installer");
    std::vector<SourceEntry> entries;
    std::string error;
    ASSERT_TRUE(listSourceTree((scratch / "src").u8string(), "", std::nullopt, entries, error)) << error;
    ASSERT_TRUE(packs(entries, error)) << "unchanged files are the files that were listed: " << error;

    // The path in entries still opens, but it now leads to another file with 21 bytes of text
    // where the listed one had 6. The tree is deliberately not listed again, so entries still
    // describes the old file.
    ASSERT_TRUE(MoveFileExW((scratch / "replacement.txt").c_str(), (scratch / "src/说明.txt").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(packs(entries, error));
    // The path is joined in two steps to get a backslash before the file name. Writing
    // "src/说明.txt" in one piece would keep the forward slash, and the search in the message would
    // miss.
    EXPECT_NE(error.find(((scratch / "src") / fs::u8path("说明.txt")).u8string()), std::string::npos) << error;
    EXPECT_NE(error.find("is no longer the file that was listed"), std::string::npos) << error;
}

TEST(ConfigPaths, StayInsideTheConfigsFolder) {
    const TempFolder scratch("打包");
    writeFile(scratch / "secret.txt", "PRIVATE");
    writeFile(scratch / "project/texts/licence.txt", "licence");
    fs::create_directories(scratch / "project/program");
    // Single quotes make TOML literal strings, so the backslashes reach the loader as they are.
    // The first path steps up and comes back, which is allowed because only the place it ends at
    // counts. SECRET.TXT names the existing secret.txt in other letter case, and the last line
    // ends at the parent of the project folder.
    const struct {
        const char* line;
        const char* mustMention;  // empty: accepted
    } cases[] = {
        {"licence_text_file = 'texts\\..\\texts\\licence.txt'", ""},
        {"licence_text_file = '..\\secret.txt'", "licence_text_file: \"..\\secret.txt\" is "},
        {"licence_text_file = '..\\SECRET.TXT'", "outside the config's folder"},
        {"source = '..\\project\\..'", "source: "},
    };
    for (const auto& c : cases) {
        const std::string line = c.line;
        // compare gives 0 when the line begins with "source", and then nothing is put before it,
        // so the key appears once. A licence_text_file line gives nonzero and gets source =
        // 'program' first, which leaves the path under test as the reason for a refusal.
        writeFile(
            scratch / "project/gbsetup.toml",
            "name = \"A\"\n" + std::string(line.compare(0, 6, "source") ? "source = 'program'\n" : "") + line + "\n");
        PackConfig config;
        std::string error;
        const bool loaded = loadPackConfig((scratch / "project/gbsetup.toml").u8string(), "", config, error);
        if (*c.mustMention == '\0') {
            EXPECT_TRUE(loaded) << c.line << ": " << error;
            // The relative 'program' must come back as the full path below the config's folder.
            EXPECT_EQ(fs::u8path(config.source), fs::canonical(scratch / "project/program")) << c.line;
        } else {
            EXPECT_FALSE(loaded) << c.line;
            EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.line << ": " << error;
            EXPECT_NE(error.find("outside the config's folder"), std::string::npos) << c.line << ": " << error;
        }
    }
}

}  // namespace
}  // namespace gbsetup::packer
