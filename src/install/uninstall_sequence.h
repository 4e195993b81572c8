// Removing an installation from its uninstall record, over an interface to the boxes, the file
// system, the registry and the processes, so that what is removed, and what is kept, can be
// followed without the platform.
#pragma once

#include "install/uninstall_record.h"
#include "package/text.h"

namespace gbsetup {

enum class FolderRemoval {
    Removed,   // gone (also when it was gone already)
    NotEmpty,  // it holds something the record does not name: it stays
    Failed,
};

class UninstallSteps {
public:
    virtual ~UninstallSteps() = default;

    // The confirmation box; true on yes.
    virtual bool confirm(const Text& question) = 0;
    virtual void endListedProcesses(const Text& processesToEnd) = 0;
    // Removes the file, never through a link: a link there is removed itself. True when nothing
    // is left at the path (also when nothing was there).
    virtual bool removeFile(const Text& path) = 0;
    virtual FolderRemoval removeEmptyFolder(const Text& path) = 0;
    // The full path the shortcut starts; empty when it is missing or cannot be read.
    virtual Text shortcutTarget(const Text& linkPath) = 0;
    // True when the entry is gone (also when it was gone already).
    virtual bool removeUninstallEntry(const Text& softwareName) = 0;
    // Leaves the running uninstaller's removal, and its folder's when alsoItsFolder and empty, to
    // a copy of it in the administrator's own temporary folder, which waits for this process to
    // end. True when the copy runs.
    virtual bool removeUninstallerAfterExit(bool alsoItsFolder) = 0;
    virtual void showClosingBox(const Text& message) = 0;
};

struct UninstallOutcome {
    bool confirmed = false;  // false: the user said no, and nothing changed
    bool complete = false;   // every recorded file, the entry and the shortcut are gone
    int exitCode = 0;        // 0 when complete or declined; 1 otherwise
};

// The boxes of an uninstaller that removes nothing: its record is damaged; or there is no
// record beside the software's entry that names this uninstaller.
Text damagedRecordMessage();
Text missingRecordMessage();

// The record is the one kept beside the entry, and the running uninstaller is the one it names,
// `<installFolder><softwareName>\uninstall.exe`. silent: no boxes. Files go first, then the
// recorded folders deepest first when they are empty (a folder that holds the user's own files
// stays, with them), then the shortcut if it still starts something inside the installation
// folder, the entry, and the uninstaller.
UninstallOutcome runUninstall(const UninstallRecord& record, bool silent, UninstallSteps& steps);

}  // namespace gbsetup
