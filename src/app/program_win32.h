// The installer program: the records that live for its whole run and what it hands the window.
#pragma once

#include <cstdint>

#include "install/install_state.h"
#include "package/installer_options.h"
#include "package/package.h"
#include "window/main_window_win32.h"

namespace gbsetup {

struct ProgramState {
    InstallerSettings settings;  // filled once when the window is created, read-only afterwards
    InstallState install;
    std::uint32_t ownProcessId = 0;
};

// The window's owner: reads the package, runs the installation on the system, and closes the
// window when the run is over; WinMain's event loop then ends.
class InstallerProgram : public WindowOwner {
public:
    explicit InstallerProgram(const InstallerOptions& options) : options_(options) {}
    // Reads the package before the window is made; false, after the refusal's message, when it
    // is not accepted.
    bool readOwnPackage();
    // The settings readOwnPackage read.
    const InstallerSettings& loadSettings(std::uint32_t ownProcessId) override;
    Text proposeTargetFolder(const Text& softwareName) override;
    bool runInstallSequence(const Text& targetFolder, InstallWindow& window) override;
    void createShortcutAndLaunch(InstallWindow& window) override;
    void endProgram() override;
    // The options' cover_link; without one, the maker's page this stub was built with, if any.
    Text coverLink() override;

private:
    const InstallerOptions options_;
    ProgramState state_;
};

// Restricts the DLL search to System32; the first thing the program does.
void restrictDllSearch();

}  // namespace gbsetup
