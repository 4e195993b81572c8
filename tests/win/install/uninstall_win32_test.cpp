/*
 * Runs the uninstaller's system steps against the real registry and file system: the software's
 * entry and its installation record, the removal of files and folders, the list of removals due at
 * the next start, and the clearing away of an uninstaller that has ended. Each step is checked by
 * its return value and by what is then found on the system, in several places through direct
 * Windows calls. The entry and the pending removals live under HKEY_LOCAL_MACHINE, so the tests
 * need the rights to write there. Removing something already gone counts as success, while
 * something of the wrong kind is refused and left in place.
 */
#include "install/uninstall_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files_win32.h"
#include "support/programs_win32.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {

using testing::exists;
using testing::TempFolder;
using testing::writeWholeFile;

// Ends with a backslash, so the software's name is appended directly to give its key.
const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A value of the entry read from the registry's 64-bit view; "<missing>" when absent.
std::string readEntryValue(const Text& name, const char* value, DWORD& type) {
    // Without KEY_WOW64_64KEY a 32-bit process would be redirected to the 32-bit view and miss the
    // entry.
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kUninstallKey + name).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return "<missing>";
    // Zeroed, so text stored without its terminator still ends. A value larger than the buffer
    // makes the query fail and reads as "<missing>".
    char data[1024] = {};
    DWORD size = sizeof data;
    const LONG result = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return "<missing>";
    // Numbers come back in decimal, so callers compare text in both cases and use type to tell a
    // REG_DWORD from a string.
    return type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data)) : std::string(data);
}

TEST(UninstallEntry, WrittenInTheSixtyFourBitViewWithItsRecordAndRemoved) {
    const Text name = "gbsetup-test \xB2\xE2\xCA\xD4";  // "测试" in GBK
    UninstallRecord record;
    record.softwareName = name;
    record.installFolder = "C:\\Apps\\";
    record.files = {name + "\\tool.exe"};
    InstallationFacts facts;
    facts.softwareName = name;
    facts.publisher = "Maker";
    facts.installFolder = "C:\\Apps\\" + name + "\\";
    facts.writtenBytes = 4096;
    std::string error;
    // Fills facts.record with the encoded record, so it has to run before uninstallValues turns
    // the facts into registry values.
    ASSERT_TRUE(writeUninstallRecord(record, facts.record, error)) << error;
    EXPECT_EQ(readInstalledRecord(name).verdict, RecordVerdict::Absent) << "no entry yet";
    ASSERT_TRUE(writeUninstallEntry(name, uninstallValues(facts)));
    DWORD type = 0;
    EXPECT_EQ(readEntryValue(name, "DisplayName", type), name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(readEntryValue(name, "QuietUninstallString", type), "\"C:\\Apps\\" + name + "\\uninstall.exe\" /S");
    // The size is kept in units of 1024 bytes: 4096 written bytes give 4.
    EXPECT_EQ(readEntryValue(name, "EstimatedSize", type), "4");
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(readEntryValue(name, "NoRepair", type), "1");
    const RecordReading reading = readInstalledRecord(name);
    ASSERT_EQ(reading.verdict, RecordVerdict::Accepted) << reading.problem;
    // The whole record is compared, so a field lost in encoding or decoding shows up here.
    EXPECT_EQ(reading.record, record);

    // A record changed in the registry is damage; one of another type is none at all.
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kUninstallKey + name).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &key),
        ERROR_SUCCESS);
    ByteBuffer changed = facts.record;
    // Flipping the lowest bit is certain to change the byte, whatever its value, while length and
    // registry type stay right; only the record's own checking can notice it.
    changed.back() ^= 1;
    RegSetValueExA(key, "InstallationRecord", 0, REG_BINARY, changed.data(), static_cast<DWORD>(changed.size()));
    EXPECT_EQ(readInstalledRecord(name).verdict, RecordVerdict::Damaged);
    // Five bytes are the four letters and their null. The type alone decides here: as REG_SZ the
    // value counts as no record, not as a damaged one.
    RegSetValueExA(key, "InstallationRecord", 0, REG_SZ, reinterpret_cast<const BYTE*>("GBUR"), 5);
    EXPECT_EQ(readInstalledRecord(name).verdict, RecordVerdict::Absent);
    RegCloseKey(key);

    // The test's own key handle is closed by now, so the entry can disappear at once and the reads
    // below find nothing.
    EXPECT_TRUE(removeUninstallEntry(name));
    EXPECT_EQ(readEntryValue(name, "DisplayName", type), "<missing>");
    EXPECT_EQ(readInstalledRecord(name).verdict, RecordVerdict::Absent);
    EXPECT_TRUE(removeUninstallEntry(name)) << "an entry already gone counts as removed";
}

TEST(RemoveFileItself, RemovesFilesAndLinksNeverFolders) {
    TempFolder folder("gbsetup-remove");
    const Text readOnly = folder.text() + "read-only.txt";
    ASSERT_TRUE(writeWholeFile(readOnly, "x"));
    // DeleteFileA refuses a file with this attribute, so the removal has to deal with it first.
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(removeFileItself(readOnly));
    EXPECT_FALSE(exists(readOnly));

    // Windows reports a missing file and a missing parent folder as different errors; both must
    // count as removed.
    EXPECT_TRUE(removeFileItself(folder.text() + "never-there.txt"));
    EXPECT_TRUE(removeFileItself(folder.text() + "no-folder\\a.txt"));

    const Text sub = folder.text() + "sub";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(removeFileItself(sub)) << "a folder where a file was recorded";
    EXPECT_TRUE(exists(sub));
    // Still there because the call above refused it, so the test takes it away itself.
    RemoveDirectoryA(sub.c_str());
}

TEST(RemoveEmptyFolderItself, KeepsAFolderWithSomethingInIt) {
    TempFolder folder("gbsetup-rmdir");
    const Text empty = folder.text() + "empty";
    const Text kept = folder.text() + "kept";
    ASSERT_TRUE(CreateDirectoryA(empty.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(kept.c_str(), nullptr));
    ASSERT_TRUE(writeWholeFile(kept + "\\mine.txt", "user"));

    EXPECT_EQ(removeEmptyFolderItself(empty), FolderRemoval::Removed);
    EXPECT_FALSE(exists(empty));
    // NotEmpty is kept apart from Failed: a folder that holds the user's own files is an expected
    // outcome, not an error.
    EXPECT_EQ(removeEmptyFolderItself(kept), FolderRemoval::NotEmpty);
    EXPECT_EQ(testing::readWholeFile(kept + "\\mine.txt"), "user");
    EXPECT_EQ(removeEmptyFolderItself(folder.text() + "gone"), FolderRemoval::Removed);
    ASSERT_TRUE(writeWholeFile(folder.text() + "file", "f"));
    // A file stands where a folder was expected. This is neither an absent folder nor a full one,
    // and it must not be deleted.
    EXPECT_EQ(removeEmptyFolderItself(folder.text() + "file"), FolderRemoval::Failed);

    // The file goes first, since RemoveDirectoryA takes only empty folders.
    DeleteFileA((kept + "\\mine.txt").c_str());
    RemoveDirectoryA(kept.c_str());
}

TEST(RemoveAtNextStart, IsWhatTheSystemDoesBeforeAnyoneLogsOn) {
    TempFolder folder("gbsetup-at-start");
    const Text file = folder.text() + "uninstall.exe";
    ASSERT_TRUE(writeWholeFile(file, "MZ"));
    ASSERT_TRUE(removeAtNextStart(std::wstring(file.begin(), file.end())));
    // The system's list of pending removals names the file.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                            KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    // The list is shared by the whole system and may already hold other programs' entries, hence a
    // buffer of 1 MiB.
    std::vector<char> data(1 << 20);
    DWORD size = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    // The value is a series of null-terminated strings. Building the string with its size keeps
    // the nulls inside it, so the search reaches past the first entry.
    const std::string pending(data.data(), size);
    EXPECT_NE(pending.find(file.substr(2)), std::string::npos) << "the path after its drive";
    EXPECT_TRUE(exists(file)) << "still there until the next start";
    EXPECT_FALSE(removeThisCopyAtNextStart()) << "this test program is no uninstaller's copy";
}

// The uninstaller's copy removes the uninstaller once its process has ended, and only a file
// named as an installation places its uninstaller.
TEST(RemoveEndedUninstaller, RemovesItsFileAndFolderOnceItEnded) {
    TempFolder folder("gbsetup-ended");
    // The copy is always for "Tool". The first two rows differ only in whether the folder goes
    // too; the last two each break one part of the expected place, the folder's name or the
    // file's.
    const struct {
        const char* folderName;
        const char* fileName;
        bool alsoItsFolder;
        bool removed;
    } cases[] = {
        {"Tool", "uninstall.exe", true, true},
        {"Tool", "uninstall.exe", false, true},
        {"Other", "uninstall.exe", true, false},  // not the software the copy is for
        {"Tool", "tool.exe", true, false},
    };
    for (const auto& c : cases) {
        const Text softwareFolder = folder.text() + c.folderName;
        const Text program = softwareFolder + "\\" + c.fileName;
        ASSERT_TRUE(CreateDirectoryA(softwareFolder.c_str(), nullptr));
        // The sleeper runs from the very path under test, so its process has that file as its
        // image.
        ASSERT_TRUE(CopyFileA(testing::helperProgram("target_sleeper.exe").c_str(), program.c_str(), TRUE));
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        ASSERT_TRUE(
            CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
        CloseHandle(started.hThread);
        // The original handle is closed below, so this duplicate is what keeps the ended process
        // open to queries. It carries just the rights to wait and to ask for basic information,
        // not to terminate.
        HANDLE waitable = nullptr;
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), started.hProcess, GetCurrentProcess(), &waitable,
                                    SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
        // TerminateProcess returns before the process has fully ended, so the file may still be in
        // use when the removal begins.
        TerminateProcess(started.hProcess, 0);
        CloseHandle(started.hProcess);
        EXPECT_EQ(removeEndedUninstaller(reinterpret_cast<std::uintptr_t>(waitable), "Tool", c.alsoItsFolder),
                  c.removed)
            << program;
        EXPECT_EQ(exists(program), !c.removed) << program;
        // The folder goes only when both flags are set: the first row loses it, the second loses
        // the file but keeps the folder, and the refused rows keep both.
        EXPECT_EQ(exists(softwareFolder), !(c.removed && c.alsoItsFolder)) << program;
        // Clears what the row left behind. The name "Tool" comes up again, and CreateDirectoryA
        // would fail on a folder that still exists.
        DeleteFileA(program.c_str());
        RemoveDirectoryA(softwareFolder.c_str());
    }
}

}  // namespace
}  // namespace gbsetup
