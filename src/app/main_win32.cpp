#include <windows.h>
#include <ole2.h>

#include <string>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/program_win32.h"
#include "app/unattended_win32.h"
#include "package/installer_options_win32.h"
#include "package/lead_bytes_win32.h"
#include "package/package_win32.h"
#include "package/uninstaller_mark.h"

namespace {

// The current folder becomes the installer's own, so that relative paths resolve there.
// The wide path: a folder name outside the ANSI code page reads as "?" through the ANSI one.
void enterOwnFolder() {
    std::wstring path = gbsetup::ownExecutablePath();
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return;
    path.resize(slash + 1);
    SetCurrentDirectoryW(path.c_str());
}

// The mode the image and its command line choose, run to its end.
gbsetup::ExitCode runMode() {
    // Held and mapped for the whole run. An installer's image that carries an uninstaller's
    // mark is that uninstaller.
    gbsetup::OwnImage image;
    gbsetup::ByteWindows& appended = image.package();
    // An installer's package never starts with the mark's magic; more bytes than a mark can
    // hold are read as far as its header, which then does not hold.
    const std::size_t size = appended.size();
    const gbsetup::MarkReading mark = gbsetup::readUninstallerMark(
        appended.view(0, size <= gbsetup::kMaxUninstallerMarkBytes ? size : gbsetup::kUninstallerMarkHeaderBytes));
    if (mark.verdict != gbsetup::MarkVerdict::Absent) {
        return gbsetup::runUninstaller(mark, gbsetup::parseUninstallerCommand(GetCommandLineW()), image);
    }
    // Without options, or with the unattended install off, the command line is not read.
    const gbsetup::InstallerOptions options = gbsetup::ownInstallerOptions().options;
    if (options.unattended) {
        const gbsetup::InstallerCommand command = gbsetup::parseInstallerCommand(GetCommandLineW());
        if (command.mode != gbsetup::InstallerCommand::Mode::Window) {
            return gbsetup::runUnattendedInstall(command, options, image);
        }
    }
    // The program's state lives here for the whole run of the window.
    gbsetup::InstallerProgram program(options, image);
    if (!program.readOwnPackage()) return gbsetup::ExitCode::Done;
    program.runWindow();
    return gbsetup::ExitCode::Done;
}

}  // namespace

// The one end of the process: every mode returns its exit code here.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    gbsetup::restrictDllSearch();
    // Every path the ANSI functions take or give is in this code page.
    gbsetup::learnSystemLeadBytes(gbsetup::leadBytesOfCodePage(CP_ACP));
    OleInitialize(nullptr);
    enterOwnFolder();
    const gbsetup::ExitCode code = runMode();
    OleUninitialize();
    return static_cast<int>(code);
}
