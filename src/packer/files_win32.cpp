#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "install/install_handle_win32.h"
#include "install/zip_times.h"
#include "packer/files.h"
#include "packer/windows_text_win32.h"

namespace gbsetup::packer {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

PendingFile::PendingFile(const std::string& target) : target_(target) {}

PendingFile::~PendingFile() {
    if (stream_) std::fclose(stream_);
    if (!path_.empty()) DeleteFileW(widePath(path_).c_str());
}

bool PendingFile::open(std::string& error) {
    for (unsigned attempt = 0;; ++attempt) {
        const std::string path =
            target_ + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        const HANDLE file = CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS && attempt < 100) continue;
            error = target_ + ": cannot create a file beside it: " + systemMessage(code);
            return false;
        }
        path_ = path;
        // The C stream owns the handle from here on.
        const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
        if (fd < 0) {
            CloseHandle(file);
            error = path_ + ": cannot open as a stream";
            return false;
        }
        stream_ = _fdopen(fd, "w+b");
        if (!stream_) {
            _close(fd);
            error = path_ + ": cannot open as a stream";
            return false;
        }
        return true;
    }
}

bool PendingFile::keep(std::string& error) {
    const bool flushed = std::fflush(stream_) == 0 &&
                         FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_))));
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!flushed || !closed ||
        !MoveFileExW(widePath(path_).c_str(), widePath(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = target_ + ": cannot write: " + systemMessage(GetLastError());
        return false;
    }
    path_.clear();
    return true;
}

MappedFile::~MappedFile() {
    if (data_) UnmapViewOfFile(data_);
}

bool MappedFile::open(const std::string& path, std::string& error) {
    OwnedHandle file(CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.isValid() || GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size)) {
        error = path + ": cannot read: " + systemMessage(GetLastError());
        return false;
    }
    size_ = static_cast<std::size_t>(size.QuadPart);
    if (size_ == 0) return true;
    OwnedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    void* data = mapping.isValid() ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!data) {
        error = path + ": cannot map: " + systemMessage(GetLastError());
        size_ = 0;
        return false;
    }
    data_ = data;
    return true;
}

bool readFileFacts(const std::string& path, bool followLink, FileFacts& facts, std::string& error) {
    const std::wstring wide = widePath(path);
    DWORD attributes = 0;
    FILETIME modified{};
    std::uint64_t size = 0;
    bool ok = false;
    if (followLink) {
        OwnedHandle file(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION information{};
        ok = file.isValid() && GetFileInformationByHandle(file.get(), &information);
        attributes = information.dwFileAttributes;
        modified = information.ftLastWriteTime;
        size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    } else {
        WIN32_FILE_ATTRIBUTE_DATA information{};
        ok = GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &information);
        attributes = information.dwFileAttributes;
        modified = information.ftLastWriteTime;
        size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    }
    if (!ok) {
        error = path + ": cannot read: " + systemMessage(GetLastError());
        return false;
    }
    if (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isNameSurrogate(wide))
        facts.kind = FileKind::Link;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        facts.kind = FileKind::Folder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE)
        facts.kind = FileKind::Other;
    else
        facts.kind = FileKind::File;
    facts.size = size;
    facts.modified = fileTimeTicksToUnixSeconds(
        static_cast<std::int64_t>(static_cast<std::uint64_t>(modified.dwHighDateTime) << 32 | modified.dwLowDateTime));
    return true;
}

}  // namespace gbsetup::packer
