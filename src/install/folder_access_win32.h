// The access lists of the installation's folders on Windows, through the ANSI functions.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "install/folder_access.h"
#include "package/text.h"

namespace gbsetup {

// The system's program-files folders: the one this process is shown, the 32-bit one, and the
// 64-bit one, which a 32-bit process finds only in the registry's 64-bit view (or, where that
// lacks it, in its environment).
std::vector<Text> programFilesFolders();

// Creates the folder: outside the program-files folders with kProtectedFolderAccess, inside
// them with the rights it inherits there. False when it was not created.
bool createInstallationFolder(const Text& path, const std::vector<Text>& programFiles);

// Creates the folder with kProtectedFolderAccess, wherever it lies; false when it was not created.
bool createProtectedFolder(const std::wstring& path);

// The owner and access list read through a handle with READ_CONTROL access; false when they
// cannot be read.
bool readFolderSecurity(HANDLE folder, FolderSecurity& security);

// The account the installer runs as, "S-1-5-..."; empty when it cannot be read.
std::string ownAccount();

// Checks the software's folder through one handle, opened on the name itself (never through a
// link) and held without delete sharing, and replaces its owner with Administrators and its
// access list with kProtectedFolderAccess when it is open to other users. A folder that denies
// administrators even reading its access list is opened with the backup and restore
// privileges, enabled for that one opening.
FolderTrust secureSoftwareFolder(const Text& folder);

}  // namespace gbsetup
