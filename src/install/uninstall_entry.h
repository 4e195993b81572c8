// What the system's list of installed programs learns about an installation: the values of
// its uninstall entry, HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>.
#pragma once

#include <cstdint>
#include <vector>

#include "package/text.h"

namespace gbsetup {

// The uninstaller, in the installed software's folder: <target><softwareName>\uninstall.exe.
inline constexpr char kUninstallerFileName[] = "uninstall.exe";

// The command that starts the uninstaller in softwareFolder (ending with a backslash): its path
// in quotes, so that a blank in it never lets a program planted at the blank ("C:\Program.exe")
// start in its place.
Text uninstallCommand(const Text& softwareFolder);

struct UninstallValue {
    enum class Kind { String, Number, Binary };
    Text name;
    Kind kind = Kind::String;
    Text text;
    std::uint32_t number = 0;
    ByteBuffer bytes;
};

struct InstallationFacts {
    Text softwareName;
    Text publisher;
    Text version;
    Text installFolder;  // the folder that holds the uninstaller, ending with a backslash
    Text iconPath;       // the installed program, or empty
    std::uint64_t writtenBytes = 0;
    ByteBuffer record;  // the uninstall record's bytes
};

// Every value of the entry, in the order they are written, the record last; empty publisher
// and version are left out, as the list shows nothing for them anyway.
std::vector<UninstallValue> uninstallValues(const InstallationFacts& facts);

}  // namespace gbsetup
