#include "archive/extract_win32.h"

#include <windows.h>

#include <algorithm>

#include "archive/zip_names.h"
#include "package/file_handles_win32.h"

namespace gbsetup {
namespace {

FILETIME fileTimeOf(std::int64_t unixSeconds) {
    const auto ticks = static_cast<std::uint64_t>(unixSecondsToFileTimeTicks(unixSeconds));
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

LARGE_INTEGER largeIntegerOf(FILETIME time) {
    LARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = static_cast<LONG>(time.dwHighDateTime);
    return value;
}

class Win32OutputFile : public OutputFile {
public:
    explicit Win32OutputFile(HANDLE file) : file_(file) {}
    HANDLE handle() const { return file_.get(); }
    bool write(const std::uint8_t* data, std::size_t length) override {
        DWORD written = 0;
        return WriteFile(file_.get(), data, static_cast<DWORD>(length), &written, nullptr) && written == length;
    }
    // The times and the attributes in one call: every call costs a trip into the system.
    void finish(const MemberTimes& times) override {
        FILETIME creation{}, lastAccess{}, lastWrite{};
        const bool hasDosTime = DosDateTimeToFileTime(times.dosDate, times.dosTime, &lastWrite);
        creation = lastAccess = lastWrite;
        if (times.hasLastWrite) lastWrite = fileTimeOf(times.lastWrite);
        if (times.hasLastAccess) lastAccess = fileTimeOf(times.lastAccess);
        if (times.hasCreation) creation = fileTimeOf(times.creation);
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        if (hasDosTime || times.hasCreation) basic.CreationTime = largeIntegerOf(creation);
        if (hasDosTime || times.hasLastAccess) basic.LastAccessTime = largeIntegerOf(lastAccess);
        if (hasDosTime || times.hasLastWrite) basic.LastWriteTime = largeIntegerOf(lastWrite);
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic);
    }

private:
    OwnedHandle file_;
};

constexpr DWORD kMemberAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;

// A level is opened by its name without the trailing backslash, so that what gets opened is a
// link at that level itself, whatever the file system makes of a trailing separator; a root
// such as C:\ or \ keeps it.
Text levelName(const Text& path, const LeadBytes& rules) {
    if (path.size() <= 1 || !endsWithBackslash(path, rules) || path[path.size() - 2] == ':') return path;
    return path.substr(0, path.size() - 1);
}

}  // namespace

std::uint64_t Win32ArchiveReader::size() {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file_.get(), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

std::int64_t Win32ArchiveReader::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file_.get(), buffer + done, wanted, &got, &position)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

PathKind Win32DestinationFiles::kindAt(const Text& path) {
    const OwnedHandle found(paths_->open(levelName(path, pathLeadBytes()), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                         kOpenTheLinkItself | FILE_FLAG_BACKUP_SEMANTICS));
    HandleFacts facts;
    if (!found.isValid() || !factsOf(found.get(), facts)) return PathKind::Nothing;
    if (facts.isLink) return PathKind::Link;
    return facts.isFolder ? PathKind::Folder : PathKind::File;
}

// Listing access makes the share mode count: without delete sharing, Windows refuses every
// open for DELETE, which renaming and removing the folder need.
HANDLE Win32DestinationFiles::openFolder(const Text& path) {
    return paths_->open(levelName(path, pathLeadBytes()), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                        kOpenTheLinkItself | FILE_FLAG_BACKUP_SEMANTICS);
}

FolderEntry Win32DestinationFiles::enterFolder(const Text& path, bool createMissing) {
    if (entered_.count(path) != 0) return FolderEntry::Existing;
    OwnedHandle folder(openFolder(path));
    bool created = false;
    if (!folder.isValid() && createMissing) {
        const DWORD error = GetLastError();
        if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && paths_->createFolder(path)) {
            created = true;
            folder = OwnedHandle(openFolder(path));
        }
    }
    HandleFacts facts;
    if (!folder.isValid() || !factsOf(folder.get(), facts) || !facts.isFolder || facts.isLink) {
        return FolderEntry::Refused;
    }
    entered_.emplace(path, std::move(folder));
    return created ? FolderEntry::Created : FolderEntry::Existing;
}

std::unique_ptr<OutputFile> Win32DestinationFiles::createNewFile(const Text& path) {
    const HANDLE file = paths_->open(path, kMemberAccess, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | kOpenTheLinkItself);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32OutputFile>(file);
}

std::unique_ptr<OutputFile> Win32DestinationFiles::createFile(const Text& path) {
    // Most members are new: one call creates them. Whatever holds the name already, a link
    // included, makes the creation fail and gets the checks below.
    if (auto file = createNewFile(path)) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
    HandleFacts facts;
    {
        const OwnedHandle existing(paths_->open(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | DELETE, 0,
                                                OPEN_EXISTING, kOpenTheLinkItself));
        if (!existing.isValid()) {
            return GetLastError() == ERROR_FILE_NOT_FOUND ? createNewFile(path) : nullptr;
        }
        if (!factsOf(existing.get(), facts) || facts.isFolder || facts.isLink) return nullptr;
        if (facts.links > 1) {
            // Truncating would change the file behind the other links: this name goes, and a
            // new file takes it. The attributes are the other links' too, so read-only is
            // lifted only for the removal.
            const bool readOnly = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
            if (readOnly) {
                setAttributes(existing.get(), (facts.attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL);
            }
            const bool removed = markForDeletion(existing.get());
            if (readOnly) setAttributes(existing.get(), facts.attributes);
            if (!removed) return nullptr;
        } else {
            // Read-only, hidden and system files are replaced as well.
            setAttributes(existing.get(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    if (facts.links > 1) return createNewFile(path);

    auto file =
        std::make_unique<Win32OutputFile>(paths_->open(path, kMemberAccess, 0, OPEN_EXISTING, kOpenTheLinkItself));
    HandleFacts reopened;
    // The name may have been given to something else since it was looked at.
    if (file->handle() == INVALID_HANDLE_VALUE || !factsOf(file->handle(), reopened) || reopened.isFolder ||
        reopened.isLink || reopened.links != 1 || !SetEndOfFile(file->handle())) {
        return nullptr;
    }
    return file;
}

}  // namespace gbsetup
