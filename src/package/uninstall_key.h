// The system's list of installed programs: below HKEY_LOCAL_MACHINE, one key per program,
// read and written in the registry's 64-bit view on 64-bit Windows.
#pragma once

namespace gbsetup {

inline constexpr char kUninstallKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

}  // namespace gbsetup
