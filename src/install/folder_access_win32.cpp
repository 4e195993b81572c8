/*
 * Creates the installation's folders and replaces the security of an existing one that other users
 * could change. secureSoftwareFolder ties the parts together: it opens the folder, checks that it
 * is a real folder, reads its owner and entries with readFolderSecurity, has
 * onlyAdministratorsChange judge them, and lets protectFolder rewrite both if the answer is no.
 * These steps share one handle, so the folder that was judged is the one that is changed.
 * ProtectedFolderDescriptor supplies the access list for folders created protected and for
 * rewritten ones, and its users stop when it could not be built.
 */
#include "install/folder_access_win32.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include "package/file_handles_win32.h"
#include "package/owned_handle_win32.h"
#include "package/registry_key_win32.h"

namespace gbsetup {
namespace {

std::string sidText(PSID sid) {
    LocalMemory<char*> text;
    if (sid == nullptr || !ConvertSidToStringSidA(sid, text.out())) return std::string();
    return text.get();
}

// kProtectedFolderAccess as a security descriptor.
class ProtectedFolderDescriptor {
public:
    ProtectedFolderDescriptor() {
        ConvertStringSecurityDescriptorToSecurityDescriptorA(kProtectedFolderAccess, SDDL_REVISION_1, descriptor_.out(),
                                                             nullptr);
    }
    PSECURITY_DESCRIPTOR get() const { return descriptor_.get(); }
    // The list points into descriptor_ and ends with this object. Null covers a descriptor that
    // was not built, one without a list, and one whose list is itself null; that last kind would
    // grant everyone full access, so callers must not pass null on.
    PACL accessList() const {
        BOOL present = FALSE, defaulted = FALSE;
        PACL list = nullptr;
        if (!descriptor_.get() || !GetSecurityDescriptorDacl(descriptor_.get(), &present, &list, &defaulted)) {
            return nullptr;
        }
        return present ? list : nullptr;
    }

private:
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor_;
};

Text registryProgramW6432Dir() {
    const RegistryKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_QUERY_VALUE,
                          RegistryView::SixtyFourBit);
    if (!key.isOpen()) return Text();
    char value[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    const LONG read = key.queryValue("ProgramW6432Dir", &type, value, &size);
    return read == ERROR_SUCCESS && type == REG_SZ ? Text(value) : Text();
}

// The backup and restore privileges, enabled while this lives and then put back as they were.
// With them, and FILE_FLAG_BACKUP_SEMANTICS, an administrator opens any folder to read and
// change its owner and access list.
class BackupAndRestorePrivileges {
public:
    BackupAndRestorePrivileges() {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
        token_ = OwnedHandle(token);
        TwoPrivileges wanted{};
        wanted.count = 2;
        if (!LookupPrivilegeValueA(nullptr, SE_BACKUP_NAME, &wanted.privileges[0].Luid) ||
            !LookupPrivilegeValueA(nullptr, SE_RESTORE_NAME, &wanted.privileges[1].Luid)) {
            return;
        }
        wanted.privileges[0].Attributes = wanted.privileges[1].Attributes = SE_PRIVILEGE_ENABLED;
        DWORD size = 0;
        // The call also succeeds when the token lacks one of the privileges, so adjusted_ says
        // only that previous_ is filled; the next attempt to open the folder shows whether it
        // helped. previous_ receives just the privileges that changed, so one already enabled
        // stays enabled afterwards.
        adjusted_ = AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted),
                                          sizeof previous_, reinterpret_cast<TOKEN_PRIVILEGES*>(&previous_), &size);
    }
    ~BackupAndRestorePrivileges() {
        if (adjusted_) {
            AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&previous_), 0, nullptr,
                                  nullptr);
        }
    }
    BackupAndRestorePrivileges(const BackupAndRestorePrivileges&) = delete;
    BackupAndRestorePrivileges& operator=(const BackupAndRestorePrivileges&) = delete;

private:
    struct TwoPrivileges {
        DWORD count;
        LUID_AND_ATTRIBUTES privileges[2];
    };
    OwnedHandle token_;
    TwoPrivileges previous_{};
    bool adjusted_ = false;
};

// The folder itself, never what a link there points to, held so that it can be neither
// renamed nor removed meanwhile.
HANDLE openToSecure(const Text& folder) {
    // Asks at once for what the later steps need: READ_CONTROL to read the security, WRITE_DAC and
    // WRITE_OWNER for protectFolder. A folder that refuses one of them fails here, even if it
    // would have needed no change. CreateFileA opens a folder only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    return CreateFileA(folder.c_str(), READ_CONTROL | WRITE_DAC | WRITE_OWNER | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | kOpenTheLinkItself, nullptr);
}

// Replaces owner and list in one call. The owner matters because an owner may rewrite the list
// whatever it says, and the PROTECTED flag keeps the parent's inheritable entries out of the new
// list.
bool protectFolder(HANDLE folder) {
    const ProtectedFolderDescriptor descriptor;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    if (descriptor.accessList() == nullptr ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) {
        return false;
    }
    // The system passes the new inheritable entries on to what the folder holds.
    return SetSecurityInfo(folder, SE_FILE_OBJECT,
                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                           administrators, nullptr, descriptor.accessList(), nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::vector<Text> programFilesFolders() {
    std::vector<Text> folders;
    for (const int which : {CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86}) {
        char path[MAX_PATH] = {};
        if (SHGetFolderPathA(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK) folders.push_back(path);
    }
    Text sixtyFourBit = registryProgramW6432Dir();
    if (sixtyFourBit.empty()) {
        char path[MAX_PATH] = {};
        const DWORD length = GetEnvironmentVariableA("ProgramW6432", path, MAX_PATH);
        // When the value does not fit, the result is the buffer size it needs, not a length: a
        // 300-character value returns 301, and path must not be used.
        if (length > 0 && length < MAX_PATH) sixtyFourBit = path;
    }
    if (!sixtyFourBit.empty()) folders.push_back(sixtyFourBit);
    return folders;
}

bool createInstallationFolder(const Text& path, const std::vector<Text>& programFiles) {
    if (liesInProgramFiles(path, programFiles)) return CreateDirectoryA(path.c_str(), nullptr) != 0;
    const ProtectedFolderDescriptor descriptor;
    // Without this stop a null descriptor would create the folder with inherited rights and still
    // report success.
    if (descriptor.get() == nullptr) return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return CreateDirectoryA(path.c_str(), &attributes) != 0;
}

bool createProtectedFolder(const std::wstring& path) {
    const ProtectedFolderDescriptor descriptor;
    if (descriptor.get() == nullptr) return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return CreateDirectoryW(path.c_str(), &attributes) != 0;
}

bool readFolderSecurity(HANDLE folder, FolderSecurity& security) {
    PSID owner = nullptr;
    PACL list = nullptr;
    LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &list, nullptr, descriptor.out()) != ERROR_SUCCESS) {
        return false;
    }
    security = FolderSecurity();
    security.owner = sidText(owner);
    // A missing list lets everyone do everything, whereas a list with no entries lets nobody in;
    // hasAccessList keeps the two apart for the judgement.
    security.hasAccessList = list != nullptr;
    if (list == nullptr) return true;
    ACL_SIZE_INFORMATION sizes{};
    if (!GetAclInformation(list, &sizes, sizeof sizes, AclSizeInformation)) return false;
    for (DWORD i = 0; i < sizes.AceCount; ++i) {
        void* raw = nullptr;
        if (!GetAce(list, i, &raw)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        AccessEntry entry;
        entry.type = header->AceType;
        entry.flags = header->AceFlags;
        // Allow and deny entries share one layout: header, rights, then the SID.
        if (entry.type == ACCESS_ALLOWED_ACE_TYPE || entry.type == ACCESS_DENIED_ACE_TYPE) {
            auto* plain = static_cast<ACCESS_ALLOWED_ACE*>(raw);
            entry.rights = plain->Mask;
            entry.sid = sidText(&plain->SidStart);
        }
        // Entries of other types are kept too, with rights and SID left as AccessEntry makes them,
        // so the judgement sees that they exist.
        security.entries.push_back(entry);
    }
    return true;
}

std::string ownAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    const OwnedHandle held(token);
    // The system puts the SID behind the TOKEN_USER in the same buffer and points User.Sid at it,
    // so the buffer has room for the longest SID and must outlive the call to sidText.
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return std::string();
    return sidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

FolderTrust secureSoftwareFolder(const Text& folder) {
    OwnedHandle held(openToSecure(folder));
    DWORD error = held.isValid() ? ERROR_SUCCESS : GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        const BackupAndRestorePrivileges privileges;
        held = OwnedHandle(openToSecure(folder));
        // Read before the block ends, because the destructor of privileges makes system calls that
        // can change the last error. The handle keeps the access it was opened with after the
        // privileges are put back.
        error = held.isValid() ? ERROR_SUCCESS : GetLastError();
    }
    // A missing parent reports ERROR_PATH_NOT_FOUND instead and ends as Failed.
    if (error == ERROR_FILE_NOT_FOUND) return FolderTrust::Missing;
    HandleFacts facts;
    FolderSecurity security;
    if (!held.isValid() || !factsOf(held.get(), facts) || !facts.isFolder || facts.isLink ||
        !readFolderSecurity(held.get(), security)) {
        return FolderTrust::Failed;
    }
    // Trusted and Secured must stay apart: a Secured folder could be changed by others until now,
    // so registerInstallation does not take over an earlier record for it.
    if (onlyAdministratorsChange(security, ownAccount())) return FolderTrust::Trusted;
    return protectFolder(held.get()) ? FolderTrust::Secured : FolderTrust::Failed;
}

}  // namespace gbsetup
