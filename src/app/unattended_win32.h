// The installer's two modes without its window: the unattended install (setup.exe /S) and the
// uninstaller (the installer's image carrying an uninstall record instead of a package).
#pragma once

#include "app/command_line.h"
#include "package/installer_options.h"
#include "package/uninstaller_mark.h"

namespace gbsetup {

class OwnImage;  // package/package_win32.h

// Exit codes of the unattended install and of the uninstaller.
enum class ExitCode : unsigned {
    Done = 0,
    Failed = 1,          // the installation failed; not everything recorded could be removed
    Refused = 2,         // a damaged or empty package; a damaged uninstall record
    BadCommandLine = 3,  // also a /D= folder the ANSI code page cannot hold, a /LOG= file that cannot be made
};

// Installs as the install button does, logging to command.logFile (UTF-8) instead of the
// window, without starting the program; ends the process with its exit code.
[[noreturn]] void runUnattendedInstall(const InstallerCommand& command, const InstallerOptions& options,
                                       OwnImage& image);

// The uninstaller of the software its mark names: removes what the record beside that
// software's entry names, when that record names this uninstaller; silent on /S. As its own
// copy (/REMOVE=), removes the ended uninstaller's file. Ends the process with its exit code.
[[noreturn]] void runUninstaller(const MarkReading& mark, const UninstallerCommand& command, OwnImage& image);

}  // namespace gbsetup
