/*
 * Does the Windows side of an uninstall: it writes, reads and deletes the registry entry, and
 * deletes files and folders through handles. A removal holds the parent folders, opens the name
 * itself, checks what the handle shows and marks that same handle for deletion, so what was
 * checked is what goes. A running program cannot delete its own file, so startRemovalCopy launches
 * a copy that inherits a handle to this process. The copy passes that handle to
 * removeEndedUninstaller, and its own file is left to the next system start.
 */
#include "install/uninstall_win32.h"

#include <windows.h>

#include <cwchar>
#include <memory>

#include "archive/zip_names.h"
#include "install/folder_access_win32.h"
#include "install/install_files_win32.h"
#include "install/shortcut.h"
#include "package/file_handles_win32.h"
#include "package/owned_handle_win32.h"
#include "package/package_win32.h"
#include "package/registry_key_win32.h"
#include "package/text_conversion_win32.h"
#include "package/uninstall_key.h"

namespace gbsetup {
namespace {

// The uninstaller ends right after it starts its copy; one that hangs is not waited for.
constexpr DWORD kOriginalEndWait = 5 * 60 * 1000;

// Shared by startRemovalCopy, which names the folder, and removeThisCopyAtNextStart, which
// recognises it; the two must agree.
const wchar_t* const kCopyFolderPrefix = L"gbsetup-";

// The administrator's own temporary folder, with its backslash; empty when unknown.
std::wstring temporaryFolder() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    // On success the length leaves out the terminating null; for a buffer that is too small it is
    // the size needed, here above MAX_PATH, so one test covers both failures.
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), &folder[0]);
    if (length == 0 || length > MAX_PATH) return std::wstring();
    folder.resize(length);
    return folder;
}

bool isGone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The folders above path, held; null when one is a link or cannot be held. A missing folder
// on the way means nothing is left at path: `gone` is set.
std::unique_ptr<HeldFolder> holdParent(const Text& path, bool& gone) {
    gone = false;
    const Text parent = parentFolder(path);
    if (parent.empty()) return nullptr;
    std::unique_ptr<HeldFolder> held = holdFolder(withTrailingBackslash(parent));
    // A failed hold does not tell why, so the parent is looked up by name. Only a missing parent
    // sets gone; one that exists but could not be held leaves it false, and the callers report a
    // failure.
    if (!held) gone = GetFileAttributesA(parent.c_str()) == INVALID_FILE_ATTRIBUTES && isGone(GetLastError());
    return held;
}

bool isEmptyFolder(const Text& path) {
    WIN32_FIND_DATAA entry;
    const OwnedFind find(FindFirstFileA(concatText({withTrailingBackslash(path), "*"}).c_str(), &entry));
    // A folder that cannot be listed counts as not empty, so it is kept.
    if (!find.isValid()) return false;
    bool empty = true;
    do {
        // Skips only "." and ".."; a name such as "..a" has a third character and counts as
        // content.
        const bool dots = entry.cFileName[0] == '.' &&
                          (entry.cFileName[1] == 0 || (entry.cFileName[1] == '.' && entry.cFileName[2] == 0));
        if (!dots) empty = false;
    } while (empty && FindNextFileA(find.get(), &entry));
    return empty;
}

Text entryPath(const Text& softwareName) { return concatText({kUninstallKeyPath, "\\", softwareName}); }

}  // namespace

bool writeUninstallEntry(const Text& softwareName, const std::vector<UninstallValue>& values) {
    const RegistryKey key = RegistryKey::create(HKEY_LOCAL_MACHINE, entryPath(softwareName).c_str(), KEY_SET_VALUE,
                                                RegistryView::SixtyFourBit);
    if (!key.isOpen()) return false;
    bool written = true;
    for (const UninstallValue& value : values) {
        LONG result;
        if (value.kind == UninstallValue::Kind::Number) {
            const DWORD number = value.number;
            result = key.setValue(value.name.c_str(), REG_DWORD, &number, sizeof number);
        } else if (value.kind == UninstallValue::Kind::Binary) {
            result = key.setValue(value.name.c_str(), REG_BINARY, value.bytes.data(),
                                  static_cast<DWORD>(value.bytes.size()));
        } else {
            // The size of a REG_SZ value includes the terminating null: "abc" is stored as 4
            // bytes.
            result =
                key.setValue(value.name.c_str(), REG_SZ, value.text.c_str(), static_cast<DWORD>(value.text.size() + 1));
        }
        // A value that fails does not stop the rest, but the result stays false.
        written = written && result == ERROR_SUCCESS;
    }
    return written;
}

RecordReading readInstalledRecord(const Text& softwareName) {
    const RegistryKey key(HKEY_LOCAL_MACHINE, entryPath(softwareName).c_str(), KEY_QUERY_VALUE,
                          RegistryView::SixtyFourBit);
    if (!key.isOpen()) return RecordReading();
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns type and size, so the limit is applied
    // before anything is allocated.
    if (key.queryValue(kRecordValueName, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY ||
        size > kUninstallRecordHeaderBytes + kMaxUninstallRecordBytes) {
        return RecordReading();
    }
    ByteBuffer bytes(size);
    DWORD got = size;
    // The value can change between the two queries, so type and size must still match; a shorter
    // or longer one reads as Absent.
    if (key.queryValue(kRecordValueName, &type, bytes.data(), &got) != ERROR_SUCCESS || type != REG_BINARY ||
        got != size) {
        return RecordReading();
    }
    return readUninstallRecord(bytes);
}

bool removeUninstallEntry(const Text& softwareName) {
    const RegistryKey uninstall(HKEY_LOCAL_MACHINE, kUninstallKeyPath,
                                DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE,
                                RegistryView::SixtyFourBit);
    // Without the parent key there can be no entry, so a missing parent counts as success.
    if (!uninstall.isOpen()) return isGone(static_cast<DWORD>(uninstall.status()));
    const LONG result = uninstall.deleteSubkey(softwareName.c_str(), RegistryView::SixtyFourBit);
    return result == ERROR_SUCCESS || isGone(static_cast<DWORD>(result));
}

bool removeFileItself(const Text& path) {
    bool gone = false;
    // Stays held until the function returns, so it covers both the open and the deletion.
    const std::unique_ptr<HeldFolder> parent = holdParent(path, gone);
    if (!parent) return gone;
    const OwnedHandle file(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       kOpenTheLinkItself, nullptr));
    if (!file.isValid()) return isGone(GetLastError());
    HandleFacts facts;
    // Turns away a real folder but lets a link through, as the handle is to the link and not to
    // its target.
    if (!factsOf(file.get(), facts) || (facts.isFolder && !facts.isLink)) return false;
    // Windows refuses to delete a read-only file. The result is not checked here because
    // markForDeletion reports whether the removal worked.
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
    // A link skips the search, which would list its target's content; the check on the handle
    // below then gives Failed.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
        !isEmptyFolder(path))
        return FolderRemoval::NotEmpty;
    const OwnedHandle folder(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | kOpenTheLinkItself, nullptr));
    if (!folder.isValid()) return isGone(GetLastError()) ? FolderRemoval::Removed : FolderRemoval::Failed;
    HandleFacts facts;
    // Checked again on the handle, because the name may stand for something else since its
    // attributes were read.
    if (!factsOf(folder.get(), facts) || !facts.isFolder || facts.isLink) return FolderRemoval::Failed;
    // A folder that something entered meanwhile refuses the deletion.
    return markForDeletion(folder.get()) ? FolderRemoval::Removed : FolderRemoval::NotEmpty;
}

bool startRemovalCopy(ByteWindows& ownImage, const std::function<std::wstring(std::uintptr_t process)>& arguments) {
    const std::wstring temporary = temporaryFolder();
    if (temporary.empty()) return false;
    // A folder of its own that did not exist before, closed to other users even where the
    // temporary folder is shared (SYSTEM's): nobody else has a name in it.
    std::wstring folder;
    // The attempt number changes the name even while the tick count stands still: process 4120 at
    // tick 900000 tries gbsetup-4120-900000, then gbsetup-4120-900001. After 16 failures folder is
    // still empty.
    for (unsigned attempt = 0; folder.empty() && attempt < 16; ++attempt) {
        const std::wstring candidate = temporary + kCopyFolderPrefix + wideDecimal(GetCurrentProcessId()) + L"-" +
                                       wideDecimal(GetTickCount() + attempt);
        if (createProtectedFolder(candidate)) folder = candidate;
    }
    if (folder.empty()) return false;
    const std::wstring copy =
        folder + L"\\" + std::wstring(kUninstallerFileName, kUninstallerFileName + sizeof kUninstallerFileName - 1);
    {
        // CREATE_NEW refuses an existing file, and the share mode 0 keeps others out while it is
        // written. The enclosing block closes the handle before CreateProcessW, which could not
        // open the image otherwise.
        const OwnedHandle file(CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL | kOpenTheLinkItself, nullptr));
        bool whole = file.isValid() && ownImage.size() > 0;
        for (std::size_t at = 0; whole && at < ownImage.size(); at += ownImage.windowSize()) {
            const ByteView window = ownImage.view(at, ownImage.windowSize());
            DWORD written = 0;
            whole = !window.empty() &&
                    WriteFile(file.get(), window.data(), static_cast<DWORD>(window.size()), &written, nullptr) &&
                    written == window.size();
        }
        if (!whole) return false;
    }
    HANDLE self = nullptr;
    // GetCurrentProcess gives a pseudo handle that would mean the copy itself once inside the
    // copy, so a real, inheritable one is made. Its two rights serve the wait and the image name
    // query in removeEndedUninstaller.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE, 0)) {
        return false;
    }
    const OwnedHandle inherited(self);
    // An inherited handle keeps its numeric value in the child, so it can travel as text on the
    // command line.
    std::wstring commandLine = L"\"" + copy + L"\" " + arguments(reinterpret_cast<std::uintptr_t>(self));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(copy.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                        &started)) {
        return false;
    }
    // Owned only to be closed; closing these handles does not end the copy.
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    return true;
}

bool removeEndedUninstaller(std::uintptr_t process, const Text& softwareName, bool alsoItsFolder) {
    // Takes ownership of the inherited handle and closes it on every return.
    const OwnedHandle original(reinterpret_cast<HANDLE>(process));
    std::wstring image(0x8000, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!QueryFullProcessImageNameW(original.get(), 0, &image[0], &length)) return false;
    image.resize(length);
    // Only an uninstaller where an installation puts it, and only once it has ended.
    Text path;
    if (!codePageFromWide(CP_ACP, image, path) || !textEquals(fileNamePart(path), kUninstallerFileName) ||
        !textEquals(fileNamePart(parentFolder(path)), softwareName) ||
        WaitForSingleObject(original.get(), kOriginalEndWait) != WAIT_OBJECT_0) {
        return false;
    }
    const bool removed = removeFileItself(path);
    // The folder's result is dropped; the return value speaks for the file alone.
    if (removed && alsoItsFolder) removeEmptyFolderItself(parentFolder(path));
    return removed;
}

bool removeThisCopyAtNextStart() {
    const std::wstring copy = ownExecutablePath();
    const std::wstring inTemporary = temporaryFolder() + kCopyFolderPrefix;
    const std::size_t slash = copy.rfind(L'\\');
    if (inTemporary.size() == std::wcslen(kCopyFolderPrefix) || copy.size() <= inTemporary.size() ||
        slash == std::wstring::npos ||
        CompareStringOrdinal(copy.data(), static_cast<int>(inTemporary.size()), inTemporary.data(),
                             static_cast<int>(inTemporary.size()), TRUE) != CSTR_EQUAL ||
        copy.find(L'\\', inTemporary.size()) != slash) {
        return false;
    }
    return removeAtNextStart(copy);
}

bool removeAtNextStart(const std::wstring& file) {
    // The system carries these requests out in the order they were made, and removes a folder only
    // when it is empty, so the file must be scheduled first.
    bool scheduled = MoveFileExW(file.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
    const std::size_t slash = file.rfind(L'\\');
    if (slash != std::wstring::npos) {
        scheduled = MoveFileExW(file.substr(0, slash).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0 && scheduled;
    }
    return scheduled;
}

}  // namespace gbsetup
