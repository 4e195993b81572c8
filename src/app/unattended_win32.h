// The installer's two modes without its window: the unattended install (setup.exe /S) and the
// uninstaller (the installer's image carrying an uninstall record instead of a package).
#pragma once

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "package/installer_options.h"
#include "package/uninstaller_mark.h"

namespace gbsetup {

class OwnImage;  // package/package_win32.h

// Installs as the install button does, logging to command.logFile (UTF-8) instead of the
// window, without starting the program.
ExitCode runUnattendedInstall(const InstallerCommand& command, const InstallerOptions& options, OwnImage& image);

// The uninstaller of the software its mark names: removes what the record beside that
// software's entry names, when that record names this uninstaller; silent on /S. As its own
// copy (/REMOVE=), removes the ended uninstaller's file.
ExitCode runUninstaller(const MarkReading& mark, const UninstallerCommand& command, OwnImage& image);

}  // namespace gbsetup
