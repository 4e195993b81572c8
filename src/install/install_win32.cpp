#include "install/install_win32.h"

#include <windows.h>

#include "install/extract_win32.h"
#include "install/install_files_win32.h"
#include "install/launch_win32.h"
#include "install/process_terminator_win32.h"
#include "install/shortcut_win32.h"

namespace gbsetup {

void SystemInstallSteps::endListedProcesses(const Text& processesToEnd) {
    gbsetup::endListedProcesses(processesToEnd, ownProcessId_);
}

std::unique_ptr<HeldFolder> SystemInstallSteps::holdFolder(const Text& folder) { return gbsetup::holdFolder(folder); }

std::unique_ptr<TemporaryArchive> SystemInstallSteps::writeTemporaryArchive(const Text& path,
                                                                          const PackageBytes& bytes) {
    return gbsetup::writeTemporaryArchive(path, bytes);
}

ExtractionResult SystemInstallSteps::extractArchive(ArchiveReader& archive, const Text& destinationFolder) {
    return gbsetup::extractArchive(archive, destinationFolder, [this](const ExtractionProgress& progress) {
        window_.setProgress(progress.percent);
        return ProgressAnswer::None;
    });
}

Text SystemInstallSteps::desktopFolder() { return gbsetup::desktopFolder(); }

int SystemInstallSteps::createShellLink(const ShortcutPlan& shortcut) {
    return gbsetup::createShellLink(shortcut.linkPath, shortcut.targetPath, shortcut.description);
}

bool SystemInstallSteps::isExistingFile(const Text& path) { return gbsetup::isExistingFile(path); }

int SystemInstallSteps::runProgram(const LaunchPlan& launch) { return gbsetup::runProgram(launch); }

}  // namespace gbsetup
