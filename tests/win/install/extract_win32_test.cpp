// extractArchive on the Windows file system, with the faults Windows itself enforces.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "install/extract_engine.h"
#include "install/extract_win32.h"
#include "install/zip_times.h"
#include "native/install/extract_test_zip.h"

namespace gbsetup {
namespace {

using test::TestMember;
using test::writeZip;

// Creates the file or cuts an existing one down to nothing first. The assertion needs a void
// function and leaves only this helper, so a calling test goes on after a failed open.
void writeBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// Returns "<missing>" when the file can't be opened, which keeps that case apart from an empty
// file. At most 65536 bytes come back: enough for the 60000-byte member, but a longer file would
// be cut there.
std::string readBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(1 << 16, '\0');
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

// Gives the time as one 64-bit count of 100-nanosecond ticks, or -1 when the path can't be
// queried. The high half is widened before the shift, since shifting a 32-bit value by 32 is
// undefined.
std::int64_t lastWriteTicks(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime);
}

// Empties the folder depth first, because Windows removes only empty directories. On a missing
// folder the search fails and the final removal does nothing, so SetUp can call it before anything
// exists.
void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            // A read-only entry would refuse deletion, and some tests leave such files behind when
            // they fail halfway.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        // The search holds the folder open, so it has to be closed before the folder itself can
        // go.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// Gives each test its own root folder, writes the archive there and records the progress reports
// of the latest extraction.
class ExtractWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // The process id and the test name keep runs that go on at the same time out of each
        // other's folders.
        root = std::string(temp) + "gbx" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Process ids are reused, so a run that ended early may have left a folder of this name,
        // and CreateDirectoryA would then fail.
        removeTree(root);
        ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr)) << root;
        archive = root + "\\a.zip";
        // Only the path is set here. A test that needs something in place beforehand makes the
        // folder itself; otherwise the extraction makes it.
        destination = root + "\\out";
    }
    void TearDown() override { removeTree(root); }

    // Returns the result as a number, 1 for a complete extraction and 0 for a failed one. It may
    // be called repeatedly in one test: each call rewrites the archive, which needs the previous
    // reader's handle closed, as writeBytes opens without sharing.
    int extract(const std::string& bytes) {
        writeBytes(archive, bytes);
        // Without this, a second extraction's reports would be added to those of the first.
        percents.clear();
        Win32ArchiveReader reader(
            CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_NE(reader.handle(), INVALID_HANDLE_VALUE) << archive;
        return static_cast<int>(extractArchive(reader, destination, [this](const ExtractionProgress& p) {
            // Recorded before the hook runs, so during the first report the hook already sees a
            // size of 1.
            percents.push_back(p.percent);
            if (onReport) onReport();
            return ProgressAnswer::None;
        }));
    }

    std::string root, archive, destination;
    std::vector<std::int32_t> percents;
    // Empty unless a test sets it; it then runs inside the extraction, at each progress report.
    std::function<void()> onReport;
};

TEST_F(ExtractWin32Test, ExtractsFoldersFilesAndGbkNames) {
    const std::string chinese = "\xD6\xD0\xCE\xC4";  // 中文
    // The second byte of the character \x81\x5C has the value of a backslash. Taken byte by byte
    // it would split the name into a folder and a file.
    EXPECT_EQ(extract(writeZip({{"dir/", "", 0, 0x10}, {"dir/a.txt", "alpha"}, {chinese + "/", "", 0, 0x10},
                                {chinese + "/\x81\x5C.txt", std::string(60000, 'x')}})),
              1);
    // Four members give five reports: steps of a quarter from 0 to 75, then 100 at the end.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 25, 50, 75, 100}));
    EXPECT_EQ(readBytes(destination + "\\dir\\a.txt"), "alpha");
    EXPECT_EQ(readBytes(destination + "\\" + chinese + "\\\x81\x5C.txt").size(), 60000u);
}

TEST_F(ExtractWin32Test, FileInAMissingSubfolderFails) {
    EXPECT_EQ(extract(writeZip({{"first", "1"}, {"missing/second", "2"}})), 0);
    // The first member is extracted, yet the last report is 0 and not 50.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 0}));
    // A failure doesn't undo the members already extracted.
    EXPECT_EQ(readBytes(destination + "\\first"), "1");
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
        // Fails harmlessly in the second round, when the folder is already there.
        CreateDirectoryA(destination.c_str(), nullptr);
        writeBytes(destination + "\\x", "file");
        EXPECT_EQ(extract(writeZip({c.member})), c.result) << c.member.name;
        EXPECT_EQ(readBytes(destination + "\\x"), "file") << c.member.name;
    }
}

TEST_F(ExtractWin32Test, ReadOnlyFileIsReplacedAndNoLongerReadOnly) {
    CreateDirectoryA(destination.c_str(), nullptr);
    const std::string path = destination + "\\a";
    writeBytes(path, "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // Control: creating over a read-only file fails on Windows; where the caller may write
    // anyway (Wine run as root) the file stays read-only.
    HANDLE control = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Both outcomes are accepted here, so the test runs on either system. The handle shares
    // nothing and must be closed before the extraction touches the file.
    if (control != INVALID_HANDLE_VALUE) {
        CloseHandle(control);
        EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    }

    EXPECT_EQ(extract(writeZip({{"a", "new"}})), 1);
    EXPECT_EQ(readBytes(path), "new");
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(ExtractWin32Test, LastWriteTimeFromExtendedTimestampOrDosTimeAsUtc) {
    TestMember stamped{"stamped", "s"};
    stamped.localExtra = test::extendedTimestamp(1234567890);
    EXPECT_EQ(extract(writeZip({stamped, {"dos", "d"}})), 1);
    // Ticks count from 1601, which is 11644473600 seconds before 1970: 1234567890 becomes
    // 12879041490 seconds, or 128790414900000000 ticks.
    EXPECT_EQ(lastWriteTicks(destination + "\\stamped"), unixSecondsToFileTimeTicks(1234567890));
    // This member has no timestamp field, so its DOS time counts. Reading that as local time would
    // shift the result by the machine's time zone.
    EXPECT_EQ(lastWriteTicks(destination + "\\dos"), unixSecondsToFileTimeTicks(1592224496));  // 2020-06-15 12:34:56
}

TEST_F(ExtractWin32Test, DosTimeConversionAgreesWithWindows) {
    // Wine takes 29 February of any year; Windows and the portable conversion agree elsewhere.
    const std::uint16_t dates[] = {(0 << 9) | (1 << 5) | 1, (20 << 9) | (2 << 5) | 29, (40 << 9) | (13 << 5) | 1,
                                   (127 << 9) | (12 << 5) | 31, (40 << 9) | (4 << 5) | 31};
    // A DOS time holds the hour from bit 11, the minute from bit 5 and half the seconds below. The
    // second value is 23:59:58, the last valid time; the third is hour 24 and the fourth is second
    // 60, both invalid.
    const std::uint16_t times[] = {0, (23 << 11) | (59 << 5) | 29, 24 << 11, 30};
    for (std::uint16_t date : dates) {
        for (std::uint16_t time : times) {
            FILETIME windows{};
            std::int64_t seconds = 0;
            const bool valid = dosTimeToUnixSeconds(date, time, seconds);
            // Both conversions must also refuse the same inputs, so the invalid dates and times
            // are part of the comparison.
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
    const char* helperFolder = std::getenv("GBSETUP_HELPER_DIR");
    ASSERT_NE(helperFolder, nullptr);
    // Wine shows the Unix root as drive Z:, so a helper folder /build/bin becomes Z:\build\bin
    // once the slashes are turned.
    std::string helper = std::string("Z:") + helperFolder + "/file_holder.exe";
    for (char& c : helper) c = c == '/' ? '\\' : c;
    std::string command = "\"" + helper + "\" \"" + held + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << command;
    // Waits up to 10 seconds (200 times 50 ms) for the marker file held.dll.held before
    // extracting, since the new process needs time to start.
    for (int i = 0; i < 200 && GetFileAttributesA((held + ".held").c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    const int whileHeld = extract(writeZip({{"first", "1"}, {"held.dll", "new"}}));
    TerminateProcess(process.hProcess, 0);
    // TerminateProcess returns before the process is gone, and its open file is released only when
    // it ends.
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(whileHeld, 0);
    // Has to come before the second extraction, which clears the list.
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0, 0}));
    // Control: once released, the same extraction succeeds.
    EXPECT_EQ(extract(writeZip({{"first", "1"}, {"held.dll", "new"}})), 1);
    EXPECT_EQ(readBytes(held), "new");
}

TEST_F(ExtractWin32Test, DestinationPathOver259BytesFails) {
    CreateDirectoryA(destination.c_str(), nullptr);
    // What remains for the name after the folder and one backslash: with a destination of 40
    // bytes, 259 - 40 - 1 = 218. One byte more makes a path of 260, which is refused.
    const std::size_t room = 259 - destination.size() - 1;
    EXPECT_EQ(extract(writeZip({{std::string(room, 'n'), "fits"}})), 1);
    EXPECT_EQ(readBytes(destination + "\\" + std::string(room, 'n')), "fits");
    EXPECT_EQ(extract(writeZip({{std::string(room + 1, 'n'), "too long"}})), 0);
    EXPECT_EQ(percents, (std::vector<std::int32_t>{0}));
}

// A hard link in the destination to a file elsewhere (a system file, say) must not let the
// extraction overwrite that file: the name is removed and a new file takes it.
TEST_F(ExtractWin32Test, HardLinkedFileIsReplacedAndTheOtherLinkKeepsItsBytes) {
    CreateDirectoryA(destination.c_str(), nullptr);
    const std::string other = root + "\\other.dll";
    writeBytes(other, "bytes of another file");
    ASSERT_TRUE(CreateHardLinkA((destination + "\\a").c_str(), other.c_str(), nullptr));
    // Attributes belong to the file and not to the name, so the link in the destination becomes
    // read-only too.
    ASSERT_TRUE(SetFileAttributesA(other.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(extract(writeZip({{"a", "new"}})), 1);
    EXPECT_EQ(readBytes(destination + "\\a"), "new");
    EXPECT_EQ(readBytes(other), "bytes of another file");
    // Clearing read-only to remove one name would show through the other link, so the attributes
    // must be as before afterwards.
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
        // Acts only at the first report, when dir/ has been entered and dir/a isn't yet written.
        if (percents.size() != 1) return;
        // dir is still empty here: only holding it stops its removal.
        if (!RemoveDirectoryA((destination + "\\dir").c_str())) refused.push_back("remove dir");
        if (!MoveFileExA((destination + "\\dir").c_str(), moved.c_str(), 0)) refused.push_back("move dir");
        if (!MoveFileExA(destination.c_str(), moved.c_str(), 0)) refused.push_back("move destination");
    };
    EXPECT_EQ(extract(writeZip({{"dir/", "", 0, 0x10}, {"dir/a", "alpha"}})), 1);
    EXPECT_EQ(refused, (std::vector<std::string>{"remove dir", "move dir", "move destination"}));
    EXPECT_EQ(readBytes(destination + "\\dir\\a"), "alpha");
    // Control: once the extraction is over, the same move succeeds.
    EXPECT_TRUE(MoveFileExA((destination + "\\dir").c_str(), moved.c_str(), 0));
}

TEST(ExtractWin32Percent, SameValuesOnEveryBuild) {
    // Each row is done, total and expected percent. The results 52 and 58 rule out plain integer
    // arithmetic, which gives 53 and 59; double arithmetic would turn 29 of 100 into 28.99... and
    // so 28.
    const std::uint32_t cases[][3] = {{29, 100, 29}, {53, 100, 52}, {57, 100, 57}, {59, 100, 58}, {2, 3, 66}};
    for (const auto& c : cases) EXPECT_EQ(progressPercent(c[0], c[1]), static_cast<std::int32_t>(c[2])) << c[0];
}

}  // namespace
}  // namespace gbsetup
