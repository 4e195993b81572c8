// What the system's list of installed programs learns about an installation: the values of
// its uninstall entry, HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>.
#pragma once

#include <cstdint>
#include <vector>

#include "package/text.h"

namespace gbsetup {

// The uninstaller, in the installed software's folder: <target><softwareName>\uninstall.exe.
inline constexpr char kUninstallerFileName[] = "uninstall.exe";

// The command that starts the uninstaller <targetFolder><name>\uninstall.exe. It must do two
// things at once: an earlier installation's folder is found from it by the part before
// "\<name>", so it cannot be quoted; and when unquoted, a path with a blank lets a program
// planted at the blank ("C:\Program.exe") start in the uninstaller's place. So: the path
// itself when it has no blank; else the same path below the target folder's short form
// (shortTargetFolder, from the system; empty when the volume keeps none) when that has no
// blank; else the quoted path, which is safe but no longer leads a later installer here.
Text uninstallCommand(const Text& targetFolder, const Text& softwareName, const Text& shortTargetFolder);

struct UninstallValue {
    enum class Kind { String, Number };
    Text name;
    Kind kind = Kind::String;
    Text text;
    std::uint32_t number = 0;
};

struct InstallationFacts {
    Text softwareName;
    Text publisher;
    Text version;
    Text installFolder;     // the folder that holds the uninstaller, ending with a backslash
    Text uninstallCommand;  // as uninstallCommand gives it
    Text iconPath;          // the installed program, or empty
    std::uint64_t writtenBytes = 0;
};

// Every value of the entry, in the order they are written; empty publisher and version are
// left out, as the list shows nothing for them anyway.
std::vector<UninstallValue> uninstallValues(const InstallationFacts& facts);

}  // namespace gbsetup
