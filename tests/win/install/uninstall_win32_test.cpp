#include "install/uninstall_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files_win32.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {

using testing::exists;
using testing::TempFolder;
using testing::writeWholeFile;

const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A value of the entry read from the registry's 64-bit view; "<missing>" when absent.
std::string readEntryValue(const Text& name, const char* value, DWORD& type) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (kUninstallKey + name).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return "<missing>";
    char data[1024] = {};
    DWORD size = sizeof data;
    const LONG result = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return "<missing>";
    return type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data)) : std::string(data);
}

TEST(UninstallEntry, WrittenInTheSixtyFourBitViewAndRemoved) {
    const Text name = "gbsetup-test \xB2\xE2\xCA\xD4";  // "测试" in GBK
    InstallationFacts facts;
    facts.softwareName = name;
    facts.publisher = "Maker";
    facts.installFolder = "C:\\Apps\\Tool\\";
    facts.uninstallCommand = "C:\\Apps\\Tool\\uninstall.exe";
    facts.writtenBytes = 4096;
    ASSERT_TRUE(writeUninstallEntry(name, uninstallValues(facts)));
    DWORD type = 0;
    EXPECT_EQ(readEntryValue(name, "DisplayName", type), name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(readEntryValue(name, "QuietUninstallString", type), "C:\\Apps\\Tool\\uninstall.exe /S");
    EXPECT_EQ(readEntryValue(name, "EstimatedSize", type), "4");
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(readEntryValue(name, "NoRepair", type), "1");

    EXPECT_TRUE(removeUninstallEntry(name));
    EXPECT_EQ(readEntryValue(name, "DisplayName", type), "<missing>");
    EXPECT_TRUE(removeUninstallEntry(name)) << "an entry already gone counts as removed";
}

TEST(RemoveFileItself, RemovesFilesAndLinksNeverFolders) {
    TempFolder folder("gbsetup-remove");
    const Text readOnly = folder.text() + "read-only.txt";
    ASSERT_TRUE(writeWholeFile(readOnly, "x"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(removeFileItself(readOnly));
    EXPECT_FALSE(exists(readOnly));

    EXPECT_TRUE(removeFileItself(folder.text() + "never-there.txt"));
    EXPECT_TRUE(removeFileItself(folder.text() + "no-folder\\a.txt"));

    const Text sub = folder.text() + "sub";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    EXPECT_FALSE(removeFileItself(sub)) << "a folder where a file was recorded";
    EXPECT_TRUE(exists(sub));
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
    EXPECT_EQ(removeEmptyFolderItself(kept), FolderRemoval::NotEmpty);
    EXPECT_EQ(testing::readWholeFile(kept + "\\mine.txt"), "user");
    EXPECT_EQ(removeEmptyFolderItself(folder.text() + "gone"), FolderRemoval::Removed);
    ASSERT_TRUE(writeWholeFile(folder.text() + "file", "f"));
    EXPECT_EQ(removeEmptyFolderItself(folder.text() + "file"), FolderRemoval::Failed);

    DeleteFileA((kept + "\\mine.txt").c_str());
    RemoveDirectoryA(kept.c_str());
}

TEST(RemoveAtNextStart, IsWhatTheSystemDoesBeforeAnyoneLogsOn) {
    TempFolder folder("gbsetup-at-start");
    const Text file = folder.text() + "uninstall.exe";
    ASSERT_TRUE(writeWholeFile(file, "MZ"));
    ASSERT_TRUE(removeAtNextStart(file, Text()));
    // The system's list of pending removals names the file.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                            KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    std::vector<char> data(1 << 20);
    DWORD size = static_cast<DWORD>(data.size());
    ASSERT_EQ(RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string pending(data.data(), size);
    EXPECT_NE(pending.find(file.substr(2)), std::string::npos) << "the path after its drive";
    EXPECT_TRUE(exists(file)) << "still there until the next start";
}

}  // namespace
}  // namespace gbsetup
