/*
 * Carries out the steps of the install sequence on Windows, mostly by handing each call to a free
 * function of this namespace. Extraction, folder preparation and the writing of the uninstaller do
 * more: they note what was written, tell whether a folder was absent, and build a new file from
 * the installer's own image. The object holds references to the window and to that image, so both
 * must outlive it.
 */
#include "install/install_win32.h"

#include <windows.h>

#include "archive/zip_names.h"
#include "install/ansi_paths_win32.h"
#include "install/folder_access_win32.h"
#include "install/install_files_win32.h"
#include "install/launch_win32.h"
#include "install/process_terminator_win32.h"
#include "install/shortcut_win32.h"
#include "install/uninstall_win32.h"
#include "install/written_entries.h"
#include "package/file_handles_win32.h"
#include "package/file_names_win32.h"
#include "package/owned_handle_win32.h"
#include "package/uninstaller_image.h"

namespace gbsetup {

void SystemInstallSteps::endListedProcesses(const Text& processesToEnd) {
    // The namespace has to be spelled out here and in the steps below: inside a member function
    // the plain name finds the member itself, which would not compile or would call itself without
    // end.
    gbsetup::endListedProcesses(processesToEnd, ownProcessId_);
}

std::unique_ptr<HeldFolder> SystemInstallSteps::holdFolder(const Text& folder) { return gbsetup::holdFolder(folder); }

std::unique_ptr<TemporaryArchive> SystemInstallSteps::writeTemporaryArchive(const Text& path,
                                                                            const PackageBytes& bytes) {
    return gbsetup::writeTemporaryArchive(path, bytes);
}

ExtractionResult SystemInstallSteps::extractArchive(ArchiveReader& archive, const Text& destinationFolder,
                                                    WrittenPaths& written) {
    Win32DestinationFiles files(std::make_unique<AnsiPaths>());
    // The extraction works through this wrapper around the real files, so that what it writes and
    // creates is noted on the way. It refers to files and is therefore declared after it.
    WrittenEntries noted(files);
    const ExtractionResult result =
        extractArchiveWith(archive, noted, destinationFolder, [this](const ExtractionProgress& progress) {
            window_.setProgress(progress.percent);
            return ProgressAnswer::None;
        });
    // Copied whatever the result is, so that after a failed extraction the caller still learns
    // what had been noted up to then.
    written.files = noted.files();
    written.createdFolders = noted.createdFolders();
    written.bytes = noted.bytesWritten();
    return result;
}

FolderTrust SystemInstallSteps::secureSoftwareFolder(const Text& folder) {
    return gbsetup::secureSoftwareFolder(folder);
}

Text SystemInstallSteps::desktopFolder() { return gbsetup::desktopFolder(); }

int SystemInstallSteps::createShellLink(const ShortcutPlan& shortcut) {
    return gbsetup::createShellLink(shortcut.linkPath, shortcut.targetPath, shortcut.description);
}

bool SystemInstallSteps::isExistingFile(const Text& path) { return gbsetup::isExistingFile(path); }

StartOutcome SystemInstallSteps::runProgram(const LaunchPlan& launch) { return gbsetup::runProgram(launch); }

bool SystemInstallSteps::prepareFolder(const Text& folder, bool& created) {
    Win32DestinationFiles files(std::make_unique<AnsiPaths>());
    // Asked before enterFolderPath, which may make the folder and so change the answer. It records
    // that nothing was there, so it can be true even when the call returns false.
    created = files.kindAt(folder) == PathKind::Nothing;
    return enterFolderPath(files, withTrailingBackslash(folder), true) == 1;
}

RecordReading SystemInstallSteps::readInstalledRecord(const Text& softwareName) {
    return gbsetup::readInstalledRecord(softwareName);
}

bool SystemInstallSteps::writeUninstaller(const Text& path, ByteView mark) {
    // A carried signature that is damaged or made for another image leaves the uninstaller
    // unsigned, as one of an installer signed after packing: nothing to stop the installation for.
    ByteBuffer image;
    UninstallerSigning signing;
    // The image is complete in memory before the disk is touched: when it cannot be made, an
    // uninstaller already at the path stays as it was.
    if (!uninstallerImage(ownImage_, mark, image, signing)) return false;
    // The folder stays held while a leftover is removed and the file is made anew in it.
    const std::unique_ptr<HeldFolder> folder = gbsetup::holdFolder(withTrailingBackslash(parentFolder(path)));
    if (!folder || !removeFileItself(path)) return false;
    // CREATE_NEW fails if anything has appeared at the path since the removal, so an existing file
    // is never written into. The share mode 0 keeps others from opening the file until it is
    // closed.
    const OwnedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | kOpenTheLinkItself, nullptr));
    if (!file.isValid()) return false;
    DWORD written = 0;
    // A write that reports success but stores fewer bytes than the image has counts as a failure.
    return WriteFile(file.get(), image.data(), static_cast<DWORD>(image.size()), &written, nullptr) &&
           written == image.size();
}

Text SystemInstallSteps::longPath(const Text& path) { return longPathOf(path); }

bool SystemInstallSteps::writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values) {
    return gbsetup::writeUninstallEntry(softwareName, values);
}

}  // namespace gbsetup
