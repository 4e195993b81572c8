// The installation's steps on this system, in the window that runs it.
#pragma once

#include <cstdint>

#include "install/install_sequence.h"
#include "install/install_window.h"
#include "package/byte_windows.h"

namespace gbsetup {

// Files, processes, shortcut and launch on the system. The extraction's progress shows in
// the window; the process ownProcessId, the installer's own, is never ended; the uninstaller
// is made from ownImage, the installer's own file.
class SystemInstallSteps : public InstallSteps {
public:
    SystemInstallSteps(InstallWindow& window, std::uint32_t ownProcessId, ByteWindows& ownImage)
        : window_(window), ownProcessId_(ownProcessId), ownImage_(ownImage) {}

    void endListedProcesses(const Text& processesToEnd) override;
    std::unique_ptr<HeldFolder> holdFolder(const Text& folder) override;
    std::unique_ptr<TemporaryArchive> writeTemporaryArchive(const Text& path, const PackageBytes& bytes) override;
    ExtractionResult extractArchive(ArchiveReader& archive, const Text& destinationFolder,
                                    WrittenPaths& written) override;
    FolderTrust secureSoftwareFolder(const Text& folder) override;

    Text desktopFolder() override;
    int createShellLink(const ShortcutPlan& shortcut) override;
    bool isExistingFile(const Text& path) override;
    StartOutcome runProgram(const LaunchPlan& launch) override;

    bool prepareFolder(const Text& folder, bool& created) override;
    RecordReading readInstalledRecord(const Text& softwareName) override;
    bool writeUninstaller(const Text& path, ByteView mark) override;
    Text longPath(const Text& path) override;
    bool writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values) override;

private:
    InstallWindow& window_;
    const std::uint32_t ownProcessId_;
    ByteWindows& ownImage_;
};

}  // namespace gbsetup
