#include "app/program_win32.h"

#include <windows.h>
#include <ole2.h>

#include "install/install_win32.h"
#include "package/package_win32.h"
#include "target/target_folder_win32.h"

namespace gbsetup {

void InstallerProgram::runWindow() {
    window_.emplace(*this);
    if (!window_->create()) return;
    ShowWindow(window_->handle(), SW_SHOW);
    UpdateWindow(window_->handle());
    window_->runEventLoop();
}

const InstallerSettings& InstallerProgram::loadSettings(std::uint32_t ownProcessId) {
    state_.ownProcessId = ownProcessId;
    PackageReading reading = readPackage(image_.package());
    if (reading.verdict != PackageVerdict::Accepted) {
        refusePackage(reading);
        endProgram();
    }
    state_.settings = std::move(reading.settings);
    return state_.settings;
}

void InstallerProgram::refusePackage(const PackageReading& reading) {
    const Text message = reading.verdict == PackageVerdict::Incomplete
                             ? incompleteMessage(executableFileName(), reading.computedDigest)
                             : damagedMessage(executableFileName());
    MessageBoxA(nullptr, message.c_str(), kRefusalTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

Text InstallerProgram::proposeTargetFolder(const Text& softwareName) {
    return gbsetup::proposeTargetFolder(softwareName);
}

bool InstallerProgram::runInstallSequence(const Text& targetFolder, InstallWindow& window) {
    SystemInstallSteps steps(window, state_.ownProcessId, image_.file());
    if (gbsetup::runInstallSequence(targetFolder, state_.settings, window, steps, state_.install) ==
        SequenceEnd::WindowClosed) {
        endProgram();
    }
    return state_.install.succeeded == 1;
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

void InstallerProgram::endProgram() {
    state_.settings = InstallerSettings();
    state_.install.targetFolder = Text();
    // The window goes before OLE.
    window_.reset();
    OleUninitialize();
    ExitProcess(0);
}

// Installers run from download folders, where a planted DLL may wait: before anything
// else can load a library, restrict the search to System32.
void restrictDllSearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(
                                         reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                   : nullptr;
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

}  // namespace gbsetup
