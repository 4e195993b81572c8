// Who may change the folders an installation makes or writes into. Outside the system's
// program-files folders a folder inherits the rights of a parent that ordinary users may
// change (the root of a drive lets them), so the installer gives the folders it makes there an
// access list of their own, and trusts an existing software folder only when no ordinary user
// can change it or what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/text.h"

namespace gbsetup {

// The access list, in the system's descriptor notation, of every folder the installation
// creates outside the program-files folders, and of a software folder that was open to other
// users: SYSTEM and Administrators may do everything, Users read and run; nothing comes from
// the parent (protected), and everything made inside inherits all three entries.
inline constexpr char kProtectedFolderAccess[] = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

inline constexpr char kSystemSid[] = "S-1-5-18";
inline constexpr char kAdministratorsSid[] = "S-1-5-32-544";
inline constexpr char kTrustedInstallerSid[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// True when folder is one of programFilesFolders or lies inside one, compared component by
// component without regard to ASCII letter case. A path with a "." or ".." component is
// never taken to lie inside.
bool liesInProgramFiles(const Text& folder, const std::vector<Text>& programFilesFolders);

// One entry of an access list, as the system stores it.
struct AccessEntry {
    std::uint8_t type = 0;   // 0 allows, 1 denies; other values are object and conditional entries
    std::uint8_t flags = 0;  // inheritance: 0x01 files, 0x02 folders, 0x08 only what is inside
    std::uint32_t rights = 0;
    std::string sid;  // "S-1-5-32-545"; empty for types other than 0 and 1
};

struct FolderSecurity {
    std::string owner;          // empty when the folder has none
    bool hasAccessList = true;  // false: a null list, which lets everyone do everything
    std::vector<AccessEntry> entries;
};

// True when only SYSTEM, Administrators, TrustedInstaller and ownAccount (the installer's own
// account, whose rights it runs with anyway) can change the folder or anything made in it: one
// of them owns it, and no entry that applies to the folder or is inherited by what is inside
// allows anyone else more than reading and running. Deny entries never let anyone in; an entry
// of a kind that is not read here counts as letting anyone in.
bool onlyAdministratorsChange(const FolderSecurity& security, const std::string& ownAccount);

// What the installation found at the software's own folder before writing into it.
enum class FolderTrust {
    Missing,  // nothing there: whatever makes it gives it the installation's rights
    Trusted,  // only administrators can change it, so only they put there what it holds
    Secured,  // open to other users until now: its owner and access list were replaced, and
              // nothing it held is trusted
    Failed,   // a link or a file, or it could not be read or secured
};

}  // namespace gbsetup
