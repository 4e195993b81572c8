// The file operations of the install sequence, through the ANSI functions.
#pragma once

#include <memory>

#include "install/install_sequence.h"
#include "package/owned_handle_win32.h"
#include "package/text.h"

namespace gbsetup {

// The folder and every folder on its path, entered from the root and held without delete
// sharing. Null when one is missing, not a folder, or a link or junction.
std::unique_ptr<HeldFolder> holdFolder(const Text& folder);

// Removes a leftover file of that name through a handle on the name itself (a link is removed,
// never written through), creates the file anew with no sharing, and writes the bytes, one
// write per window. Null for an empty path, a file that cannot be created, a view that cannot
// be made, or a failed or short write, which leaves what was written on disk.
std::unique_ptr<TemporaryArchive> writeTemporaryArchive(const Text& path, const PackageBytes& bytes);

// Creates the file anew for writing, shared for reading only, while every level of its folder
// is held from the root down (none may be a link or junction): a leftover of that name is
// removed through a handle on the name itself, so that a link or hard link there loses the
// name and what it points to stays as it is; then the file is made with CREATE_NEW. A relative
// path starts in the current folder. Invalid when a level cannot be held or the file not made.
OwnedHandle createFileInHeldFolders(const Text& path);

// True when the path names an existing file (not a folder).
bool isExistingFile(const Text& path);

}  // namespace gbsetup
