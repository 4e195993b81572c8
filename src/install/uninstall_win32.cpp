#include "install/uninstall_win32.h"

#include <windows.h>

#include <memory>

#include "install/file_handles_win32.h"
#include "install/install_files_win32.h"
#include "install/shortcut.h"
#include "install/zip_names.h"
#include "package/owned_handle_win32.h"

namespace gbsetup {
namespace {

const char* const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The 64-bit view on 64-bit Windows, where the system's list reads; 32-bit Windows ignores the flag.
constexpr REGSAM kSixtyFourBitView = KEY_WOW64_64KEY;

bool isGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The folders above path, held; null when one is a link or cannot be held. A missing folder
// on the way means nothing is left at path: `gone` is set.
std::unique_ptr<HeldFolder> holdParent(const Text& path, bool& gone) {
    gone = false;
    const Text parent = parentFolder(path);
    if (parent.empty()) return nullptr;
    std::unique_ptr<HeldFolder> held = holdFolder(withTrailingBackslash(parent));
    if (!held) gone = GetFileAttributesA(parent.c_str()) == INVALID_FILE_ATTRIBUTES && isGone(GetLastError());
    return held;
}

bool isEmptyFolder(const Text& path) {
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(concatText({withTrailingBackslash(path), "*"}).c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool empty = true;
    do {
        const bool dots = entry.cFileName[0] == '.' &&
                          (entry.cFileName[1] == 0 || (entry.cFileName[1] == '.' && entry.cFileName[2] == 0));
        if (!dots) empty = false;
    } while (empty && FindNextFileA(find, &entry));
    FindClose(find);
    return empty;
}

}  // namespace

Text shortPathOf(const Text& path) {
    char shortPath[MAX_PATH] = {};
    const DWORD n = GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return Text();
    return Text(shortPath, n);
}

bool writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values) {
    HKEY key = nullptr;
    const Text address = concatText({kUninstallKey, "\\", softwareName});
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, address.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | kSixtyFourBitView, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool written = true;
    for (const UninstallValue& value : values) {
        LONG result;
        if (value.kind == UninstallValue::Kind::Number) {
            const DWORD number = value.number;
            result = RegSetValueExA(key, value.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                    sizeof number);
        } else {
            result =
                RegSetValueExA(key, value.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text.c_str()),
                               static_cast<DWORD>(value.text.size() + 1));
        }
        written = written && result == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return written;
}

bool removeUninstallEntry(const Text& softwareName) {
    HKEY uninstall = nullptr;
    const LONG opened = RegOpenKeyExA(
        HKEY_LOCAL_MACHINE, kUninstallKey, 0,
        DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | kSixtyFourBitView, &uninstall);
    if (opened != ERROR_SUCCESS) return isGone(static_cast<DWORD>(opened));
    // RegDeleteKeyExA chooses the view; it exists from 64-bit Windows XP on, and is looked up.
    using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    const HMODULE advapi = GetModuleHandleA("advapi32.dll");
    const auto deleteKeyEx =
        advapi ? reinterpret_cast<DeleteKeyEx>(reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExA")))
               : nullptr;
    const LONG result = deleteKeyEx ? deleteKeyEx(uninstall, softwareName.c_str(), kSixtyFourBitView, 0)
                                    : RegDeleteKeyA(uninstall, softwareName.c_str());
    RegCloseKey(uninstall);
    return result == ERROR_SUCCESS || isGone(static_cast<DWORD>(result));
}

bool removeFileItself(const Text& path) {
    bool gone = false;
    const std::unique_ptr<HeldFolder> parent = holdParent(path, gone);
    if (!parent) return gone;
    const OwnedHandle file(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       kOpenTheLinkItself, nullptr));
    if (!file.isValid()) return isGone(GetLastError());
    HandleFacts facts;
    if (!factsOf(file.get(), facts) || (facts.isFolder && !facts.isLink)) return false;
    if ((facts.attributes & FILE_ATTRIBUTE_READONLY) != 0) setAttributes(file.get(), FILE_ATTRIBUTE_NORMAL);
    return markForDeletion(file.get());
}

FolderRemoval removeEmptyFolderItself(const Text& path) {
    bool gone = false;
    const std::unique_ptr<HeldFolder> parent = holdParent(path, gone);
    if (!parent) return gone ? FolderRemoval::Removed : FolderRemoval::Failed;
    // Looked into before the folder is opened for deletion, which the search's open would conflict with.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return isGone(GetLastError()) ? FolderRemoval::Removed : FolderRemoval::Failed;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        !isEmptyFolder(path))
        return FolderRemoval::NotEmpty;
    const OwnedHandle folder(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | kOpenTheLinkItself, nullptr));
    if (!folder.isValid()) return isGone(GetLastError()) ? FolderRemoval::Removed : FolderRemoval::Failed;
    HandleFacts facts;
    if (!factsOf(folder.get(), facts) || !facts.isFolder || facts.isLink) return FolderRemoval::Failed;
    // A folder that something entered meanwhile refuses the deletion.
    return markForDeletion(folder.get()) ? FolderRemoval::Removed : FolderRemoval::NotEmpty;
}

bool removeAtNextStart(const Text& file, const Text& folder) {
    bool scheduled = MoveFileExA(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    if (!folder.empty())
        scheduled = MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0 && scheduled;
    return scheduled;
}

}  // namespace gbsetup
