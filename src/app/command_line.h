// The installer's command line, read only when its options accept an unattended install:
//   setup.exe /S [/LOG=FILE] [/D=FOLDER]
// /D= comes last and runs to the end of the line, blanks included, without quotes, so that the
// form administrators already use in deployment tools works unchanged. The uninstaller takes /S.
#pragma once

#include <cstdint>
#include <string>

namespace gbsetup {

struct InstallerCommand {
    enum class Mode {
        Window,      // nothing on the command line: the window, as always
        Unattended,  // /S: no window and no message box
        Bad,         // anything else: exit code 3
    };
    Mode mode = Mode::Window;
    std::wstring targetFolder;  // from /D=; empty: the proposed folder
    std::wstring logFile;       // from /LOG=; empty: no log
};

// commandLine is the whole line as the system gives it, the program's own name first.
InstallerCommand parseInstallerCommand(const std::wstring& commandLine);

struct UninstallerCommand {
    bool valid = true;
    bool silent = false;  // /S: no boxes
    // The uninstaller's copy: /REMOVE=<handle> names the ended uninstaller's process, whose file
    // it removes, /FOLDER that file's folder too when it is empty. Never typed by a user.
    std::uintptr_t removeAfter = 0;
    bool removeFolder = false;
};

UninstallerCommand parseUninstallerCommand(const std::wstring& commandLine);

// The arguments that start the uninstaller's copy.
std::wstring removalCopyArguments(std::uintptr_t process, bool alsoItsFolder);

}  // namespace gbsetup
