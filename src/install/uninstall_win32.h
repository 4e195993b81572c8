// Registering an installation with the system and removing it again, through the ANSI
// functions. Every removal holds the folders on the path from the root down (none may be a
// link) and opens the name itself, so that nothing is removed through a link another user
// planted after the installation.
#pragma once

#include <vector>

#include "install/uninstall_entry.h"
#include "install/uninstall_sequence.h"
#include "package/text.h"

namespace gbsetup {

// The path's short form from the system; empty when the volume keeps no short names.
Text shortPathOf(const Text& path);

// Writes the entry HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<softwareName> in the
// registry's 64-bit view on 64-bit Windows. False when a value could not be written.
bool writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values);

// True when the entry is gone afterwards (also when there was none).
bool removeUninstallEntry(const Text& softwareName);

// True when nothing is left at path. A link there is removed itself; a folder is left alone.
bool removeFileItself(const Text& path);

FolderRemoval removeEmptyFolderItself(const Text& path);

// Has the system remove the file, and then the folder (unless empty) when it is empty, at the
// next start, before any user logs on.
bool removeAtNextStart(const Text& file, const Text& folder);

}  // namespace gbsetup
