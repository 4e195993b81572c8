// The installer program: the records that live for its whole run and what it hands the window.
#pragma once

#include <cstdint>
#include <optional>

#include "install/install_state.h"
#include "package/installer_options.h"
#include "package/package.h"
#include "window/main_window_win32.h"

namespace gbsetup {

class OwnImage;  // package/package_win32.h

struct ProgramState {
    InstallerSettings settings;  // filled once before the window is made, read-only afterwards
    InstallState install;
    std::uint32_t ownProcessId = 0;
};

// The window's owner: reads the package, runs the installation on the system, and closes the
// window when the run is over; WinMain's event loop then ends.
class InstallerProgram : public WindowOwner {
public:
    InstallerProgram(const InstallerOptions& options, OwnImage& image) : options_(options), image_(image) {}
    // Reads the package before the window is made; false, after the refusal's message, when it
    // is not accepted.
    bool readOwnPackage();
    // Creates and shows the window and takes its events until it is closed.
    void runWindow();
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
    OwnImage& image_;
    ProgramState state_;
    std::optional<MainWindow> window_;  // destroyed, with what it made, at the program's end
};

// Restricts the DLL search to System32; the first thing the program does.
void restrictDllSearch();

}  // namespace gbsetup
