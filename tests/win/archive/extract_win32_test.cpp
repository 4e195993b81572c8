// The extraction on the Windows file system, with the faults Windows itself enforces.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/extract_engine.h"
#include "archive/extract_win32.h"
#include "archive/zip_times.h"
#include "support/files_win32.h"
#include "support/programs_win32.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace gbsetup {
namespace {

using testing::helperProgram;
using testing::readWholeFile;
using testing::TempFolder;
using testing::TestMember;
using testing::writeWholeFile;
using testing::writeZip;

std::int64_t lastWriteTicks(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime);
}

// Paths in the system's ANSI code page; folders are made with the rights they inherit.
class PlainAnsiPaths : public Win32Paths {
public:
    const LeadBytes& leadBytes() const override { return systemLeadBytes(); }
    HANDLE open(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override {
        return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    bool createFolder(const Text& path) override { return CreateDirectoryA(path.c_str(), nullptr) != 0; }
};

class ExtractWin32Test : public ::testing::Test {
protected:
    int extract(const std::string& bytes) {
        EXPECT_TRUE(writeWholeFile(archive, bytes)) << archive;
        percents.clear();
        Win32ArchiveReader reader(
            CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_NE(reader.handle(), INVALID_HANDLE_VALUE) << archive;
        Win32DestinationFiles files(std::make_unique<PlainAnsiPaths>());
        return static_cast<int>(extractArchiveWith(reader, files, destination, [this](const ExtractionProgress& p) {
            percents.push_back(p.percent);
            if (onReport) onReport();
            return ProgressAnswer::None;
        }));
    }

    const TempFolder folder{"gbx"};
    const std::string root = folder.path().string();
    const std::string archive = root + "\\a.zip";
    const std::string destination = root + "\\out";
    std::vector<std::int32_t> percents;
    std::function<void()> onReport;
};

TEST_F(ExtractWin32Test, ExtractsFoldersFilesAndGbkNames) {
    const std::string chinese = "\xD6\xD0\xCE\xC4";  // 中文
    EXPECT_EQ(extract(writeZip({{"dir/", "", 0, 0x10},
                                {"dir/a.txt", "alpha"},
                                {chinese + "/", "", 0, 0x10},
                                {chinese + "/\x81\x5C.txt", std::string(60000, 'x')}})),
              1);
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(readWholeFile(destination + "\\dir\\a.txt"), "alpha");
    EXPECT_EQ(readWholeFile(destination + "\\" + chinese + "\\\x81\x5C.txt").size(), 60000u);
}

TEST_F(ExtractWin32Test, FileInAMissingSubfolderFails) {
    EXPECT_EQ(extract(writeZip({{"first", "1"}, {"missing/second", "2"}})), 0);
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(readWholeFile(destination + "\\first"), "1");
}

// A file already where a folder member goes: named "x/" it fails; named "x" with the directory
// bit it counts as that folder, and the file is left alone either way.
TEST_F(ExtractWin32Test, FileInAFolderMembersPlace) {
    struct Case {
        TestMember member;
        int result;
    };
    const Case cases[] = {{{"x/", "", 0, 0x10}, 0}, {{"x", "", 0, 0x41ED0000}, 1}};
    for (const Case& c : cases) {
        CreateDirectoryA(destination.c_str(), nullptr);
        ASSERT_TRUE(writeWholeFile(destination + "\\x", "file"));
        EXPECT_EQ(extract(writeZip({c.member})), c.result) << c.member.name;
        EXPECT_EQ(readWholeFile(destination + "\\x"), "file") << c.member.name;
    }
}

TEST_F(ExtractWin32Test, ReadOnlyFileIsReplacedAndNoLongerReadOnly) {
    CreateDirectoryA(destination.c_str(), nullptr);
    const std::string path = destination + "\\a";
    ASSERT_TRUE(writeWholeFile(path, "old"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // Control: creating over a read-only file fails on Windows; where the caller may write
    // anyway (Wine run as root) the file stays read-only.
    HANDLE control =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (control != INVALID_HANDLE_VALUE) {
        CloseHandle(control);
        EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    }

    EXPECT_EQ(extract(writeZip({{"a", "new"}})), 1);
    EXPECT_EQ(readWholeFile(path), "new");
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(ExtractWin32Test, LastWriteTimeFromExtendedTimestampOrDosTimeAsUtc) {
    TestMember stamped{"stamped", "s"};
    stamped.localExtra = testing::extendedTimestamp(1234567890);
    EXPECT_EQ(extract(writeZip({stamped, {"dos", "d"}})), 1);
    EXPECT_EQ(lastWriteTicks(destination + "\\stamped"), unixSecondsToFileTimeTicks(1234567890));
    EXPECT_EQ(lastWriteTicks(destination + "\\dos"), unixSecondsToFileTimeTicks(1592224496));  // 2020-06-15 12:34:56
}

TEST_F(ExtractWin32Test, DosTimeConversionAgreesWithWindows) {
    // Wine takes 29 February of any year; Windows and the portable conversion agree elsewhere.
    const std::uint16_t dates[] = {(0 << 9) | (1 << 5) | 1, (20 << 9) | (2 << 5) | 29, (40 << 9) | (13 << 5) | 1,
                                   (127 << 9) | (12 << 5) | 31, (40 << 9) | (4 << 5) | 31};
    const std::uint16_t times[] = {0, (23 << 11) | (59 << 5) | 29, 24 << 11, 30};
    for (std::uint16_t date : dates) {
        for (std::uint16_t time : times) {
            FILETIME windows{};
            std::int64_t seconds = 0;
            const bool valid = dosTimeToUnixSeconds(date, time, seconds);
            EXPECT_EQ(DosDateTimeToFileTime(date, time, &windows) != 0, valid) << date << " " << time;
            if (valid) {
                const auto ticks = (static_cast<std::int64_t>(windows.dwHighDateTime) << 32) | windows.dwLowDateTime;
                EXPECT_EQ(ticks, unixSecondsToFileTimeTicks(seconds)) << date << " " << time;
            }
        }
    }
}

TEST_F(ExtractWin32Test, FileHeldOpenByAnotherProcessFails) {
    CreateDirectoryA(destination.c_str(), nullptr);
    const std::string held = destination + "\\held.dll";
    std::string command = "\"" + helperProgram("file_holder.exe") + "\" \"" + held + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << command;
    for (int i = 0; i < 200 && GetFileAttributesA((held + ".held").c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    const int whileHeld = extract(writeZip({{"first", "1"}, {"held.dll", "new"}}));
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(whileHeld, 0);
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 0}));
    // Control: once released, the same extraction succeeds.
    EXPECT_EQ(extract(writeZip({{"first", "1"}, {"held.dll", "new"}})), 1);
    EXPECT_EQ(readWholeFile(held), "new");
}

TEST_F(ExtractWin32Test, DestinationPathOver259BytesFails) {
    CreateDirectoryA(destination.c_str(), nullptr);
    const std::size_t room = 259 - destination.size() - 1;
    EXPECT_EQ(extract(writeZip({{std::string(room, 'n'), "fits"}})), 1);
    EXPECT_EQ(readWholeFile(destination + "\\" + std::string(room, 'n')), "fits");
    EXPECT_EQ(extract(writeZip({{std::string(room + 1, 'n'), "too long"}})), 0);
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0}));
}

// A hard link in the destination to a file elsewhere (a system file, say) must not let the
// extraction overwrite that file: the name is removed and a new file takes it.
TEST_F(ExtractWin32Test, HardLinkedFileIsReplacedAndTheOtherLinkKeepsItsBytes) {
    CreateDirectoryA(destination.c_str(), nullptr);
    const std::string other = root + "\\other.dll";
    ASSERT_TRUE(writeWholeFile(other, "bytes of another file"));
    ASSERT_TRUE(CreateHardLinkA((destination + "\\a").c_str(), other.c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesA(other.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(extract(writeZip({{"a", "new"}})), 1);
    EXPECT_EQ(readWholeFile(destination + "\\a"), "new");
    EXPECT_EQ(readWholeFile(other), "bytes of another file");
    EXPECT_EQ(GetFileAttributesA(other.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    SetFileAttributesA(other.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Between two members another user tries to move or remove a folder the extraction entered,
// to put a junction in its place: Windows refuses while the extraction holds it.
TEST_F(ExtractWin32Test, EnteredFoldersCannotBeMovedOrRemovedUntilTheEnd) {
    const std::string moved = root + "\\moved";
    std::vector<std::string> refused;
    onReport = [&] {
        if (percents.size() != 1) return;
        // dir is still empty here: only holding it stops its removal.
        if (!RemoveDirectoryA((destination + "\\dir").c_str())) refused.push_back("remove dir");
        if (!MoveFileExA((destination + "\\dir").c_str(), moved.c_str(), 0)) refused.push_back("move dir");
        if (!MoveFileExA(destination.c_str(), moved.c_str(), 0)) refused.push_back("move destination");
    };
    EXPECT_EQ(extract(writeZip({{"dir/", "", 0, 0x10}, {"dir/a", "alpha"}})), 1);
    EXPECT_EQ(refused, (std::vector<std::string>{"remove dir", "move dir", "move destination"}));
    EXPECT_EQ(readWholeFile(destination + "\\dir\\a"), "alpha");
    // Control: once the extraction is over, the same move succeeds.
    EXPECT_TRUE(MoveFileExA((destination + "\\dir").c_str(), moved.c_str(), 0));
}

// The uninstall record keeps the folders an installation created, and no other: only the call
// that made a folder says so, not a later entry, nor one into a folder that was there before.
TEST_F(ExtractWin32Test, EnteringSaysOnlyOnceThatItCreatedTheFolder) {
    Win32DestinationFiles files(std::make_unique<PlainAnsiPaths>());
    ASSERT_EQ(files.enterFolder(root + "\\", false), FolderEntry::Existing);
    EXPECT_EQ(files.enterFolder(destination + "\\", false), FolderEntry::Refused);
    EXPECT_EQ(files.enterFolder(destination + "\\", true), FolderEntry::Created);
    EXPECT_EQ(files.enterFolder(destination + "\\", true), FolderEntry::Existing);
    EXPECT_TRUE(CreateDirectoryA((destination + "\\before").c_str(), nullptr));
    EXPECT_EQ(files.enterFolder(destination + "\\before\\", true), FolderEntry::Existing);
    EXPECT_TRUE(writeWholeFile(destination + "\\file", "x"));
    EXPECT_EQ(files.enterFolder(destination + "\\file\\", true), FolderEntry::Refused);
}

TEST(ExtractWin32Percent, SameValuesOnEveryBuild) {
    const std::uint32_t cases[][3] = {{29, 100, 29}, {53, 100, 52}, {57, 100, 57}, {59, 100, 58}, {2, 3, 66}};
    for (const auto& c : cases) EXPECT_EQ(progressPercent(c[0], c[1]), static_cast<std::int32_t>(c[2])) << c[0];
}

}  // namespace
}  // namespace gbsetup
