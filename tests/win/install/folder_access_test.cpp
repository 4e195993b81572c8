// The installation's folders on Windows. Wine keeps no access lists: it turns a list into Unix
// permission bits and reads back a list made from them (the owner is always its one account;
// SYSTEM and the owner full, Everyone as the bits for others allow). What Wine can show is
// checked here: the calls succeed, a folder made with the installation's list is closed to
// Everyone while one made in Program Files is not, and a folder opened to Everyone is found
// and closed again. The decisions and the exact list are proven natively.
#include "install/folder_access_win32.h"

#include <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <algorithm>

#include "archive/extract_engine.h"
#include "archive/zip_names.h"
#include "install/ansi_paths_win32.h"
#include "package/owned_handle_win32.h"
#include "support/files_win32.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace gbsetup {
namespace {

using testing::TempFolder;
using testing::writeWholeFile;

constexpr char kEveryone[] = "S-1-1-0";

FolderSecurity securityOf(const std::string& path) {
    const OwnedHandle folder(CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FolderSecurity security;
    EXPECT_TRUE(folder.isValid()) << path;
    EXPECT_TRUE(readFolderSecurity(folder.get(), security)) << path;
    return security;
}

// The rights an allow entry for Everyone gives, 0 when there is none.
std::uint32_t everyoneMay(const FolderSecurity& security) {
    std::uint32_t rights = 0;
    for (const AccessEntry& entry : security.entries) {
        if (entry.type == 0 && entry.sid == kEveryone) rights |= entry.rights;
    }
    return rights;
}

bool openToEveryone(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &list, &defaulted);
    const OwnedHandle folder(CreateFileA(path.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const bool set = folder.isValid() && SetSecurityInfo(folder.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                         nullptr, nullptr, list, nullptr) == ERROR_SUCCESS;
    LocalFree(descriptor);
    return set;
}

bool containsFolder(const std::vector<Text>& folders, const Text& wanted) {
    return std::any_of(folders.begin(), folders.end(), [&](const Text& f) { return samePath(f, wanted); });
}

// Also the 32-bit build, which the system shows only the 32-bit folder as its own.
TEST(ProgramFilesFolders, BothTheThirtyTwoAndTheSixtyFourBitFolder) {
    const std::vector<Text> folders = programFilesFolders();
    EXPECT_TRUE(containsFolder(folders, "C:\\Program Files"));
    EXPECT_TRUE(containsFolder(folders, "C:\\Program Files (x86)"));
}

TEST(InstallationFolders, MadeClosedOutsideProgramFilesAndAsInheritedInside) {
    TempFolder folder("gbsetup-access");
    ASSERT_NE(everyoneMay(securityOf(folder.text())), 0u) << "control: Wine shows a plain folder open to read";

    // A missing /D= folder, and the folders the extraction makes, as the installer makes them.
    Win32DestinationFiles files(std::make_unique<AnsiPaths>());
    ASSERT_EQ(createFolderPath(files, folder.text() + "made\\deeper\\"), 1);
    const std::string zip =
        testing::writeZip({{"Tool/", "", 0, 0x10}, {"Tool/bin/", "", 0, 0x10}, {"Tool/bin/a.txt", "x"}});
    ASSERT_TRUE(writeWholeFile(folder.text() + "a.zip", zip));
    Win32ArchiveReader reader(CreateFileA((folder.text() + "a.zip").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_EQ(extractArchive(reader, folder.text() + "made\\deeper\\", nullptr), ExtractionResult::Complete);
    for (const char* made : {"made", "made\\deeper", "made\\deeper\\Tool", "made\\deeper\\Tool\\bin"}) {
        EXPECT_EQ(everyoneMay(securityOf(folder.text() + made)), 0u) << made;
    }
    EXPECT_NE(everyoneMay(securityOf(folder.text())), 0u) << "a folder that was there keeps its rights";

    // In Program Files a folder keeps what it inherits there.
    const std::string inside = "C:\\Program Files\\gbsetup-access-" + std::to_string(GetCurrentProcessId());
    {
        Win32DestinationFiles held(std::make_unique<AnsiPaths>());
        ASSERT_EQ(createFolderPath(held, inside + "\\"), 1);
        EXPECT_NE(everyoneMay(securityOf(inside)), 0u);
    }
    EXPECT_TRUE(RemoveDirectoryA(inside.c_str()));
}

TEST(SoftwareFolder, MissingTrustedOrFailed) {
    TempFolder folder("gbsetup-secure");
    EXPECT_EQ(secureSoftwareFolder(folder.text() + "Tool"), FolderTrust::Missing);
    EXPECT_FALSE(testing::exists(folder.text() + "Tool")) << "nothing is made";

    ASSERT_TRUE(writeWholeFile(folder.text() + "File", "x"));
    EXPECT_EQ(secureSoftwareFolder(folder.text() + "File"), FolderTrust::Failed) << "a file";

    // Made by this account (Wine's one owner) and not writable by others.
    const std::string own = folder.makeFolder("Own");
    const FolderSecurity before = securityOf(own);
    ASSERT_EQ(before.owner, ownAccount());
    EXPECT_EQ(secureSoftwareFolder(own), FolderTrust::Trusted);
    EXPECT_EQ(securityOf(own).entries.size(), before.entries.size());
}

TEST(SoftwareFolder, OpenToEveryoneIsSecuredThroughItsHandle) {
    TempFolder folder("gbsetup-secure-open");
    const std::string open = folder.makeFolder("Tool");
    ASSERT_TRUE(writeWholeFile(open + "\\uninstall.exe", "planted"));
    ASSERT_TRUE(openToEveryone(open));
    const FolderSecurity opened = securityOf(open);
    ASSERT_NE(everyoneMay(opened) & FILE_ADD_FILE, 0u) << "control: Wine shows the folder open to writing";
    ASSERT_FALSE(onlyAdministratorsChange(opened, ownAccount()));

    EXPECT_EQ(secureSoftwareFolder(open), FolderTrust::Secured);
    const FolderSecurity secured = securityOf(open);
    EXPECT_EQ(everyoneMay(secured) & ~static_cast<std::uint32_t>(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE), 0u);
    EXPECT_TRUE(onlyAdministratorsChange(secured, ownAccount()));
    EXPECT_EQ(secureSoftwareFolder(open), FolderTrust::Trusted) << "the next installation trusts it";
    EXPECT_EQ(testing::readWholeFile(open + "\\uninstall.exe"), "planted") << "what it holds stays";
}

}  // namespace
}  // namespace gbsetup
