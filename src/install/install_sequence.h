// The installation's steps in order, over interfaces to the window (install/install_window.h),
// the file system and the processes, so that the order and the log can be followed without
// the platform.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/extract_engine.h"
#include "install/folder_access.h"
#include "install/install_state.h"
#include "install/install_window.h"
#include "install/launch.h"
#include "install/shortcut.h"
#include "install/uninstall_entry.h"
#include "install/uninstall_record.h"
#include "install/user_start.h"
#include "package/installer_options.h"
#include "package/package.h"
#include "package/text.h"

namespace gbsetup {

// A folder held open, with every folder on its path, until destroyed: meanwhile none of them
// can be renamed, removed or replaced by a link.
class HeldFolder {
public:
    virtual ~HeldFolder() = default;
};

// The temporary archive, open without sharing from its creation to its end: nobody else can
// open, change or swap it meanwhile. Destroying it closes it; the file stays unless removed.
class TemporaryArchive {
public:
    virtual ~TemporaryArchive() = default;
    // Reads through the open file, never by name.
    virtual ArchiveReader& reader() = 0;
    // Deletes the file through the open handle: it is gone once the archive is destroyed.
    virtual void remove() = 0;
};

// What the installation does on the system.
class InstallSteps {
public:
    virtual ~InstallSteps() = default;

    virtual void endListedProcesses(const Text& processesToEnd) = 0;
    // Null when the folder is missing or not a folder, or it or a folder on its path is a link.
    virtual std::unique_ptr<HeldFolder> holdFolder(const Text& folder) = 0;
    // Creates the file anew (a leftover of that name removed, never written through) and writes
    // the bytes, one write per window. Null when it cannot be created or written; what was
    // written stays.
    virtual std::unique_ptr<TemporaryArchive> writeTemporaryArchive(const Text& path, const PackageBytes& bytes) = 0;
    virtual ExtractionResult extractArchive(ArchiveReader& archive, const Text& destinationFolder,
                                            WrittenPaths& written) = 0;
    // The software's own folder, in a held target folder, before anything is written there: kept
    // when only administrators can change it, its owner and access list replaced when others can.
    virtual FolderTrust secureSoftwareFolder(const Text& folder) = 0;

    virtual Text desktopFolder() = 0;
    virtual int createShellLink(const ShortcutPlan& shortcut) = 0;
    virtual bool isExistingFile(const Text& path) = 0;
    virtual StartOutcome runProgram(const LaunchPlan& launch) = 0;

    // Holds the folders on the path and creates the last one when it is missing (created then
    // says so). False when one is a link, or it cannot be made.
    virtual bool prepareFolder(const Text& folder, bool& created) = 0;
    // The record an earlier installation of the software keeps beside its uninstall entry, where
    // only administrators write; Absent when there is none.
    virtual RecordReading readInstalledRecord(const Text& softwareName) = 0;
    // This program's image with `mark` in place of its package, at path in a prepared folder.
    virtual bool writeUninstaller(const Text& path, ByteView mark) = 0;
    // The path with every short name in it made long; empty when the system cannot tell.
    virtual Text longPath(const Text& path) = 0;
    virtual bool writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values) = 0;
};

enum class SequenceEnd {
    Finished,      // ran to its end, successful or not; the outcome is in InstallState
    WindowClosed,  // stopped because the window was closed: the program ends with 0
};

// targetFolder, softwareName and "安装包文件.zip", joined with nothing between them.
Text temporaryArchivePath(const Text& targetFolder, const Text& softwareName);

// True when the software name keeps the temporary archive directly in the target folder: with
// "安装包文件.zip" it makes one safe file name ("My..App" does; "..\x" does not).
bool keepsArchiveInTargetFolder(const Text& softwareName);

// Ends the listed processes, holds the target folder, secures the software's folder in it (when
// the name is one file name), writes the archive into the target folder, extracts it there,
// deletes it, and logs every step in the window; a failure adds the hint lines and opens
// errorWebPage. A target folder that is, or lies under, a link, and a software folder that cannot
// be secured, count as a failed write.
SequenceEnd runInstallSequence(const Text& targetFolder, const InstallerSettings& settings, InstallWindow& window,
                               InstallSteps& steps, InstallState& state);

// After a successful installation, when the options ask for it: the uninstaller
// <target><name>\uninstall.exe, marked with the software's name, and the system's uninstall
// entry with the record of what was written. An earlier installation of the same software
// into the same folder (an update) leaves its record's files and folders in the new record,
// so that one uninstall removes both, when only administrators could change the software's
// folder before; that record is only ever read from beside the entry. A
// failure is logged and leaves the installation as it is. False on a failure.
bool registerInstallation(const InstallerSettings& settings, const InstallerOptions& options, const InstallState& state,
                          InstallWindow& window, InstallSteps& steps);

// After a successful installation: the desktop shortcut, the window hidden, the installed
// program started, a 1000 ms pause. The caller then ends the program with 0. Without
// startProgram (an unattended install) the shortcut is made and nothing is started. An
// elevated installer that finds no way to start the program with the user's rights logs
// where the user can start it instead.
SequenceEnd createShortcutAndLaunch(const InstallerSettings& settings, const InstallState& state, InstallWindow& window,
                                    InstallSteps& steps, bool startProgram = true);

}  // namespace gbsetup
