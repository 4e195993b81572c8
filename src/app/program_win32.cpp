#include "app/program_win32.h"

#include <windows.h>

#include "install/install_win32.h"
#include "package/late_bound_win32.h"
#include "package/package_win32.h"
#include "target/target_folder_win32.h"

namespace gbsetup {

bool InstallerProgram::readOwnPackage() {
    PackageReading reading = readPackage(image_.package());
    if (reading.verdict != PackageVerdict::Accepted) {
        const Text message = reading.verdict == PackageVerdict::Incomplete
                                 ? incompleteMessage(executableFileName(), reading.computedDigest)
                                 : damagedMessage(executableFileName());
        MessageBoxA(nullptr, message.c_str(), kRefusalTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return false;
    }
    state_.settings = std::move(reading.settings);
    return true;
}

void InstallerProgram::runWindow() {
    window_.emplace(*this);
    if (!window_->create()) return;
    ShowWindow(window_->handle(), SW_SHOW);
    UpdateWindow(window_->handle());
    window_->runEventLoop();
}

const InstallerSettings& InstallerProgram::loadSettings(std::uint32_t ownProcessId) {
    state_.ownProcessId = ownProcessId;
    return state_.settings;
}

Text InstallerProgram::proposeTargetFolder(const Text& softwareName) {
    return gbsetup::proposeTargetFolder(softwareName);
}

bool InstallerProgram::runInstallSequence(const Text& targetFolder, InstallWindow& window) {
    SystemInstallSteps steps(window, state_.ownProcessId, image_.file());
    // A window closed meanwhile is gone: the event loop ends on its own.
    return gbsetup::runInstallSequence(targetFolder, state_.settings, window, steps, state_.install) ==
               SequenceEnd::Finished &&
           state_.install.succeeded == 1;
}

void InstallerProgram::createShortcutAndLaunch(InstallWindow& window) {
    SystemInstallSteps steps(window, state_.ownProcessId, image_.file());
    if (options_.uninstaller) registerInstallation(state_.settings, options_, state_.install, window, steps);
    gbsetup::createShortcutAndLaunch(state_.settings, state_.install, window, steps);
    endProgram();
}

Text InstallerProgram::coverLink() {
    return options_.coverLink.empty() ? Text(GBSETUP_MAKER_WEB_PAGE) : options_.coverLink;
}

// The window's destruction posts the quit request that ends the event loop; the object, and
// what it made, goes with the program.
void InstallerProgram::endProgram() {
    if (window_ && !window_->closed()) DestroyWindow(window_->handle());
}

// Installers run from download folders, where a planted DLL may wait: before anything
// else can load a library, restrict the search to System32.
void restrictDllSearch() {
    const auto setDefault = lateBound().setDefaultDllDirectories;
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

}  // namespace gbsetup
