#include "install/folder_access.h"

#include "archive/zip_names.h"
#include "install/shortcut.h"

namespace gbsetup {
namespace {

constexpr std::uint8_t kAllowEntry = 0x00;
// Plain, object, callback and callback-object deny entries.
bool isDenyEntry(std::uint8_t type) { return type == 0x01 || type == 0x06 || type == 0x0A || type == 0x0C; }

constexpr std::uint8_t kInheritedByFiles = 0x01;
constexpr std::uint8_t kInheritedByFolders = 0x02;
constexpr std::uint8_t kOnlyForWhatIsInside = 0x08;

// Reading and running: list, read data, read extended attributes, traverse, read attributes,
// read the access list, synchronize, generic execute and generic read. Every other right
// changes the folder, its access list or what it holds.
constexpr std::uint32_t kReadAndRun =
    0x00000001 | 0x00000008 | 0x00000020 | 0x00000080 | 0x00020000 | 0x00100000 | 0x20000000 | 0x80000000;

// CREATOR OWNER stands for whoever makes an item inside, OWNER RIGHTS for the owner: where only
// the trusted accounts own the folder and can make anything in it, both stand for them.
constexpr char kCreatorOwnerSid[] = "S-1-3-0";
constexpr char kOwnerRightsSid[] = "S-1-3-4";

bool isAdministration(const std::string& sid, const std::string& ownAccount) {
    return !sid.empty() &&
           (sid == kSystemSid || sid == kAdministratorsSid || sid == kTrustedInstallerSid || sid == ownAccount);
}

}  // namespace

bool liesInProgramFiles(const Text& folder, const std::vector<Text>& programFilesFolders) {
    for (const Text& component : splitPathComponents(folder, true)) {
        if (component == "." || component == "..") return false;
    }
    const Text key = pathCompareKey(withTrailingBackslash(folder));
    for (const Text& programFiles : programFilesFolders) {
        if (programFiles.empty()) continue;
        const Text prefix = pathCompareKey(withTrailingBackslash(programFiles));
        if (key.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

bool onlyAdministratorsChange(const FolderSecurity& security, const std::string& ownAccount) {
    if (!isAdministration(security.owner, ownAccount) || !security.hasAccessList) return false;
    for (const AccessEntry& entry : security.entries) {
        if (isDenyEntry(entry.type)) continue;
        if (entry.type != kAllowEntry) return false;
        const bool applies =
            (entry.flags & kOnlyForWhatIsInside) == 0 || (entry.flags & (kInheritedByFiles | kInheritedByFolders)) != 0;
        if (!applies || (entry.rights & ~kReadAndRun) == 0) continue;
        if (isAdministration(entry.sid, ownAccount) || entry.sid == kCreatorOwnerSid || entry.sid == kOwnerRightsSid) {
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace gbsetup
