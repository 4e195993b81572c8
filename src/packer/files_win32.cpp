/*
 * Implements the packer's file access with Win32 calls, converting each UTF-8 path to UTF-16 at
 * the call. A PendingFile is created under a temporary name, written through a C stream laid over
 * its handle, and then moved over the target by keep() or deleted by the destructor; path_ names
 * the file for as long as this object has to remove it. The reading functions take type, size and
 * identity from the open handle, not from the path, and whole reads end in the shared readOpenFile
 * loop. Links need extra care, because Windows also marks ordinary files as reparse points.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>

#include "archive/zip_times.h"
#include "package/owned_handle_win32.h"
#include "packer/files.h"
#include "packer/windows_text_win32.h"

namespace gbsetup::packer {
namespace {

// Lets others read, write, rename or delete the file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

PendingFile::PendingFile(const std::string& target, const std::string& pendingPath)
    : target_(target), path_(pendingPath) {}

PendingFile::~PendingFile() {
    // The stream is closed before the deletion, since a deleted file's name can linger until its
    // last handle is closed.
    if (stream_) std::fclose(stream_);
    if (!path_.empty()) DeleteFileW(widePath(path_).c_str());
}

bool PendingFile::open(std::string& error) {
    // path_ is emptied until the file has really been created; otherwise a failed creation would
    // let the destructor delete a file that was already there.
    const std::string given = path_;
    path_.clear();
    for (unsigned attempt = 0;; ++attempt) {
        // For target setup.exe and process 1234 the names tried are setup.exe.partial-1234-0, then
        // setup.exe.partial-1234-1, and so on. A given path is tried once only.
        const std::string path = !given.empty() ? given
                                                : target_ + ".partial-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                      std::to_string(attempt);
        // CREATE_NEW fails when the name exists, which is what makes the name unique and leaves
        // existing files untouched.
        OwnedHandle file(CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.isValid()) {
            const DWORD code = GetLastError();
            // Only a name collision is worth another try. Attempts run from 0 to 100, so at most
            // 101 names are used.
            if (code == ERROR_FILE_EXISTS && given.empty() && attempt < 100) continue;
            error = target_ + ": cannot create a file beside it: " + systemMessage(code);
            return false;
        }
        // From here the file exists, so the destructor has to delete it even when one of the next
        // steps fails.
        path_ = path;
        // The handle changes owner only if this succeeds; on failure it still belongs to `file`.
        const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_BINARY);
        if (fd < 0) {
            error = path_ + ": cannot open as a stream";
            return false;
        }
        file.release();  // the C stream owns the handle from here on
        stream_ = _fdopen(fd, "w+b");
        if (!stream_) {
            // Closing the descriptor also closes the handle under it, which `file` gave up above.
            _close(fd);
            error = path_ + ": cannot open as a stream";
            return false;
        }
        return true;
    }
}

bool PendingFile::close(std::string& error) {
    // Nothing to do when the stream was never opened or is already closed, so keep() may follow
    // close().
    if (!stream_) return true;
    // The order matters: fflush passes the C library's buffer to Windows, and FlushFileBuffers
    // then sends it to the disk.
    const bool flushed =
        std::fflush(stream_) == 0 && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_))));
    const bool closed = std::fclose(stream_) == 0;
    // Dropped even after a failed fclose, so that the destructor does not close the stream again.
    stream_ = nullptr;
    if (flushed && closed) return true;
    error = target_ + ": cannot write: " + systemMessage(GetLastError());
    return false;
}

bool PendingFile::keep(std::string& error) {
    if (!close(error)) return false;
    // Replaces an existing target, and returns only when the move has reached the disk. Without a
    // flag that allows copying, a move to another volume fails, so the pending file must be on the
    // target's volume.
    if (!MoveFileExW(widePath(path_).c_str(), widePath(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = target_ + ": cannot write: " + systemMessage(GetLastError());
        return false;
    }
    // The old name is no longer this object's to delete. When the move fails this line is not
    // reached, and the destructor removes the pending file.
    path_.clear();
    return true;
}

bool makePrivateFolder(const std::string& target, std::string& folder, std::string& error) {
    // The folder takes the access list of the one it is made in, as the output file would.
    for (unsigned attempt = 0;; ++attempt) {
        const std::string path =
            target + ".signing-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        // CreateDirectoryW fails on an existing name, so success means that the folder is new.
        // Removing it later is left to the caller.
        if (CreateDirectoryW(widePath(path).c_str(), nullptr)) {
            folder = path;
            return true;
        }
        const DWORD code = GetLastError();
        // A taken name leads to the next number; any other error, or a collision on attempt 100,
        // is reported.
        if (code == ERROR_ALREADY_EXISTS && attempt < 100) continue;
        error = target + ": cannot create a folder beside it: " + systemMessage(code);
        return false;
    }
}

// Views handed out by view() must not be used after this object is gone.
MappedFile::~MappedFile() { OwnedView unmapped(data_); }

namespace {

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
    // High 1 and low 2 give 0x100000002.
    return FileIdentity{information.dwVolumeSerialNumber,
                        static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow};
}

bool isRegularFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information) {
    // The type test rejects pipes and consoles, and the attribute test rejects folders and
    // devices.
    return GetFileType(file) == FILE_TYPE_DISK &&
           (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool readRegularFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information, const std::string& path,
                     std::uint64_t maxBytes, ByteBuffer& bytes, std::string& error) {
    if (!isRegularFile(file, information)) {
        error = path + ": is not a regular file";
        return false;
    }
    const ReadSome read = [file](std::uint8_t* buffer, std::size_t length, std::string& why) -> std::int64_t {
        DWORD n = 0;
        // ReadFile takes a 32-bit count. A length of exactly 4 GiB would be cut to 0 and the empty
        // read taken for the end of the file; with the cap, readOpenFile simply asks again for the
        // rest.
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30));
        if (!ReadFile(file, buffer, asked, &n, nullptr)) {
            why = systemMessage(GetLastError());
            return -1;
        }
        return n;
    };
    const std::uint64_t size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    return readOpenFile(read, size, maxBytes, path, bytes, error);
}

HANDLE openForReading(const std::string& path, DWORD flags) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened this way, so callers see a
    // folder as a failed open. The sequential flag is only a hint to the cache.
    return CreateFileW(widePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_SEQUENTIAL_SCAN | flags, nullptr);
}

}  // namespace

bool MappedFile::open(const std::string& path, std::uint64_t maxBytes, std::string& error) {
    OwnedHandle file(openForReading(path, 0));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isValid() || !GetFileInformationByHandle(file.get(), &information)) {
        error = path + ": cannot read: " + systemMessage(GetLastError());
        return false;
    }
    if (!isRegularFile(file.get(), information)) {
        error = path + ": is not a regular file";
        return false;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    if (size > maxBytes) {
        error = fileTooLarge(path, maxBytes);
        return false;
    }
    size_ = static_cast<std::size_t>(size);
    // Windows refuses to map an empty file, so data_ stays null and view() has length 0.
    if (size_ == 0) return true;
    // Zero for both size halves maps the file at its current length. The view keeps the mapping
    // alive after both handles are closed.
    OwnedHandle mapping(CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    void* data = mapping.isValid() ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (!data) {
        error = path + ": cannot map: " + systemMessage(GetLastError());
        // Keeps view() from pairing a null pointer with a length.
        size_ = 0;
        return false;
    }
    data_ = data;
    return true;
}

bool readFileFacts(const std::string& path, bool followLink, FileFacts& facts, std::string& error) {
    // Reading attributes needs no access to the data. The backup flag is what allows folders to be
    // opened, and the reparse flag opens a link itself instead of its target.
    OwnedHandle file(CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT),
                                 nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isValid() || !GetFileInformationByHandle(file.get(), &information)) {
        error = path + ": cannot read: " + systemMessage(GetLastError());
        return false;
    }
    const DWORD attributes = information.dwFileAttributes;
    // Tested before the folder attribute, because a link to a folder carries that attribute too. A
    // reparse point that is not a name surrogate falls through and is classed by its other
    // attributes.
    if (!followLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isNameSurrogate(file.get()))
        facts.kind = FileKind::Link;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY) facts.kind = FileKind::Folder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE) facts.kind = FileKind::Other;
    else facts.kind = FileKind::File;
    facts.size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    const FILETIME modified = information.ftLastWriteTime;
    // The time comes as two 32-bit halves of a 64-bit tick count, joined here before the
    // conversion to seconds.
    facts.modified = fileTimeTicksToUnixSeconds(
        static_cast<std::int64_t>(static_cast<std::uint64_t>(modified.dwHighDateTime) << 32 | modified.dwLowDateTime));
    facts.identity = identityOf(information);
    return true;
}

bool resolveRealPath(const std::string& path, std::string& real, std::string& error) {
    // Opened without the reparse flag, so the handle is on the final target and its path has the
    // links resolved.
    OwnedHandle file(CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::wstring wide(MAX_PATH, L'\0');
    DWORD n = 0;
    for (;;) {
        n = file.isValid() ? GetFinalPathNameByHandleW(file.get(), wide.data(), static_cast<DWORD>(wide.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                           : 0;
        // On success n is the length without the ending null; when the buffer is too small it is
        // the size needed, null included. A 300-character path in the 260-character buffer gives
        // 301, the buffer grows to 302, and the next call returns 300. A failure gives 0 and also
        // leaves the loop.
        if (n < wide.size()) break;
        wide.resize(n + 1);
    }
    if (n == 0) {
        error = path + ": " + systemMessage(GetLastError());
        return false;
    }
    // Cuts the unused end of the buffer. Of the prefixes tested next, the UNC one must come first,
    // since it also begins with the shorter one, whose removal alone would leave
    // "UNC\server\share".
    wide.resize(n);
    // "\\?\C:\x" is "C:\x", and "\\?\UNC\server\share" is "\\server\share".
    if (wide.compare(0, 8, L"\\\\?\\UNC\\") == 0) wide.replace(0, 8, L"\\\\");
    else if (wide.compare(0, 4, L"\\\\?\\") == 0) wide.erase(0, 4);
    real = utf8Of(wide.data(), wide.size());
    return true;
}

bool readFileBytes(const std::string& path, std::uint64_t maxBytes, ByteBuffer& bytes, std::string& error) {
    OwnedHandle file(openForReading(path, 0));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isValid() || !GetFileInformationByHandle(file.get(), &information)) {
        error = path + ": cannot open: " + systemMessage(GetLastError());
        return false;
    }
    return readRegularFile(file.get(), information, path, maxBytes, bytes, error);
}

bool readListedFile(const std::string& path, const FileIdentity& identity, std::uint64_t maxBytes, ByteBuffer& bytes,
                    std::string& error) {
    // Shared by both opens below; it refills `information` for the handle just opened.
    const auto opened = [&](const OwnedHandle& file, BY_HANDLE_FILE_INFORMATION& information) {
        if (!file.isValid() || !GetFileInformationByHandle(file.get(), &information)) {
            error = path + ": cannot open: " + systemMessage(GetLastError());
            return false;
        }
        return true;
    };
    const auto replaced = [&] {
        error = path + ": is no longer the file that was listed (it was replaced); it is not packed";
        return false;
    };
    // Opened as it is, so that a link is seen instead of followed.
    OwnedHandle asItIs(openForReading(path, FILE_FLAG_OPEN_REPARSE_POINT));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!opened(asItIs, information)) return false;
    const bool reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // Comes before the identity test, so that a link gets its own message instead of being
    // reported as a replaced file.
    if (reparsePoint && isNameSurrogate(asItIs.get())) {
        error = path + ": has become a link since it was listed; it is not packed";
        return false;
    }
    if (!(identityOf(information) == identity)) return replaced();
    // An ordinary file is read through the handle that was just checked, so its name cannot be
    // switched in between.
    if (!reparsePoint) return readRegularFile(asItIs.get(), information, path, maxBytes, bytes, error);
    // Other reparse points (cloud files, deduplicated files) give their data only through an
    // ordinary open; the identity shows that it still reaches the same file.
    OwnedHandle data(openForReading(path, 0));
    if (!opened(data, information)) return false;
    // The second open goes by name again, so the first check does not cover it. The size passed on
    // below also comes from this handle.
    if (!(identityOf(information) == identity)) return replaced();
    return readRegularFile(data.get(), information, path, maxBytes, bytes, error);
}

}  // namespace gbsetup::packer
