// The installation's steps in order, over an interface to the window, the file system and
// the processes, so that the order and the log can be followed without the platform.
#pragma once

#include <cstdint>

#include "install/install_state.h"
#include "install/launch.h"
#include "install/shortcut.h"
#include "package/package.h"
#include "package/text.h"

namespace gbsetup {

class InstallSteps {
public:
    virtual ~InstallSteps() = default;

    // True once the main window has been destroyed; nothing may touch it after that.
    virtual bool windowClosed() = 0;
    virtual void appendLogLine(const Text& line) = 0;
    virtual void pauseWithEvents(std::int32_t milliseconds) = 0;
    virtual void openWebPage(const Text& address) = 0;
    virtual void hideMainWindow() = 0;

    virtual void endListedProcesses(const Text& processesToEnd) = 0;
    virtual int writeBytesToFile(const Text& path, ByteView bytes) = 0;
    virtual int extractArchive(const Text& archivePath, const Text& destinationFolder) = 0;
    virtual void deleteFile(const Text& path) = 0;

    virtual Text desktopFolder() = 0;
    virtual int createShellLink(const ShortcutPlan& shortcut) = 0;
    virtual bool isExistingFile(const Text& path) = 0;
    virtual int runProgram(const LaunchPlan& launch) = 0;
};

enum class SequenceEnd {
    Finished,      // ran to its end, successful or not; the outcome is in InstallState
    WindowClosed,  // stopped because the window was closed: the program ends with 0
};

// targetFolder, softwareName and "安装包文件.zip", joined with nothing between them.
Text temporaryArchivePath(const Text& targetFolder, const Text& softwareName);

// Ends the listed processes, writes the archive into the target folder, extracts it there,
// deletes it, and logs every step; a failure adds the hint lines and opens errorWebPage.
SequenceEnd runInstallSequence(const Text& targetFolder, const InstallerSettings& settings, InstallSteps& steps,
                               InstallState& state);

// After a successful installation: the desktop shortcut, the window hidden, the installed
// program started, a 1000 ms pause. The caller then ends the program with 0.
SequenceEnd createShortcutAndLaunch(const InstallerSettings& settings, const InstallState& state,
                                    InstallSteps& steps);

}  // namespace gbsetup
