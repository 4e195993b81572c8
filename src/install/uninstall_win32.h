// Registering an installation with the system and removing it again, through the ANSI
// functions. Every removal holds the folders on the path from the root down (none may be a
// link) and opens the name itself, so that nothing is removed through a link another user
// planted after the installation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "install/uninstall_entry.h"
#include "install/uninstall_record.h"
#include "install/uninstall_sequence.h"
#include "package/byte_windows.h"
#include "package/text.h"

namespace gbsetup {

// Writes the entry HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<softwareName> in the
// registry's 64-bit view on 64-bit Windows. False when a value could not be written.
bool writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values);

// The uninstall record kept in that entry; Absent when there is none.
RecordReading readInstalledRecord(const Text& softwareName);

// True when the entry is gone afterwards (also when there was none).
bool removeUninstallEntry(const Text& softwareName);

// True when nothing is left at path. A link there is removed itself; a folder is left alone.
bool removeFileItself(const Text& path);

FolderRemoval removeEmptyFolderItself(const Text& path);

// Copies this program's file, ownImage, into a new folder in the administrator's own
// temporary folder and starts the copy with the arguments arguments(process) gives, where
// process is a handle to this process that the copy inherits, to wait on and to learn this
// program's file from.
bool startRemovalCopy(ByteWindows& ownImage, const std::function<std::wstring(std::uintptr_t process)>& arguments);

// In the copy: waits for the process to end, then removes its file, which must be
// <...>\\<softwareName>\\uninstall.exe, through a handle under held folders, and its folder
// when alsoItsFolder and empty. True when the file is gone.
bool removeEndedUninstaller(std::uintptr_t process, const Text& softwareName, bool alsoItsFolder);

// Has the system remove the file, and then its folder, at the next start, before anyone logs
// on: only for what lies in the administrator's own folders, such as the copy.
bool removeAtNextStart(const std::wstring& file);

// The same for the running program, when it is the uninstaller's copy in a folder of its own
// directly in the administrator's temporary folder; false, and nothing scheduled, otherwise.
bool removeThisCopyAtNextStart();

}  // namespace gbsetup
