/*
 * Connects the extraction engine to Windows files. extractArchive builds an archive source and a
 * destination on the stack and passes both to extractArchiveWith, which works through their
 * interfaces. The source opens readers that fetch bytes by offset, and the destination answers
 * questions about paths, makes folders and creates the output files. Readers and output files own
 * their handles, so a handle is checked for failure before it is wrapped.
 */
#include "install/extract_win32.h"

#include <windows.h>

#include <algorithm>

#include "install/extract_engine.h"
#include "install/install_handle_win32.h"

namespace gbsetup {
namespace {

// FILETIME holds the 64-bit tick count as two halves: second 0 of 1970 is 116444736000000000
// ticks, high 0x019DB1DE and low 0xD53E8000.
FILETIME fileTimeOf(std::int64_t unixSeconds) {
    const auto ticks = static_cast<std::uint64_t>(unixSecondsToFileTimeTicks(unixSeconds));
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

class Win32ArchiveReader : public ArchiveReader {
public:
    explicit Win32ArchiveReader(HANDLE file) : file_(file) {}
    std::uint64_t size() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(file_.get(), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
    }
    std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        std::size_t done = 0;
        // One ReadFile may return less than asked for, so reading goes on until the request is
        // filled or the file ends.
        while (done < length) {
            const std::uint64_t at = offset + done;
            // The offset travels with each call, so a read does not depend on where an earlier one
            // left the file pointer.
            OVERLAPPED position{};
            position.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
            position.OffsetHigh = static_cast<DWORD>(at >> 32);
            // ReadFile takes a 32-bit count, so large requests are split: 3 GiB is read as three
            // pieces of 1 GiB.
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(file_.get(), buffer + done, wanted, &got, &position)) {
                // A read that starts at or past the end with an explicit offset fails with this
                // error. It counts as the end, and the bytes gathered so far are returned.
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                return -1;
            }
            if (got == 0) break;
            done += got;
        }
        return static_cast<std::int64_t>(done);
    }

private:
    OwnedHandle file_;
};

class Win32ArchiveSource : public ArchiveSource {
public:
    bool exists(const Text& path) override { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::unique_ptr<ArchiveReader> open(const Text& path) override {
        const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<Win32ArchiveReader>(file);
    }
};

class Win32OutputFile : public OutputFile {
public:
    explicit Win32OutputFile(HANDLE file) : file_(file) {}
    bool write(const std::uint8_t* data, std::size_t length) override {
        DWORD written = 0;
        return WriteFile(file_.get(), data, static_cast<DWORD>(length), &written, nullptr) && written == length;
    }
    void setTimes(const MemberTimes& times) override {
        // Only disk files get times; a handle to a device or pipe is left alone.
        if (GetFileType(file_.get()) != FILE_TYPE_DISK) return;
        FILETIME creation{}, lastAccess{}, lastWrite{};
        const bool hasDosTime = DosDateTimeToFileTime(times.dosDate, times.dosTime, &lastWrite);
        // The MS-DOS time serves for all three times until the extended timestamp replaces some of
        // them.
        creation = lastAccess = lastWrite;
        if (times.hasLastWrite) lastWrite = fileTimeOf(times.lastWrite);
        if (times.hasLastAccess) lastAccess = fileTimeOf(times.lastAccess);
        if (times.hasCreation) creation = fileTimeOf(times.creation);
        // A null pointer leaves that time of the file unchanged. With an MS-DOS date of 0, which
        // the conversion refuses, and only hasLastWrite set, just the last write time is changed
        // and the zeroed values are not written.
        SetFileTime(file_.get(), hasDosTime || times.hasCreation ? &creation : nullptr,
                    hasDosTime || times.hasLastAccess ? &lastAccess : nullptr,
                    hasDosTime || times.hasLastWrite ? &lastWrite : nullptr);
    }

private:
    OwnedHandle file_;
};

class Win32DestinationFiles : public DestinationFiles {
public:
    PathKind kindAt(const Text& path) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Nothing;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
    }
    bool isLink(const Text& path) override {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
        // Symbolic links and junctions are name surrogates; other reparse points (cloud
        // placeholders, deduplicated files) hold their data in place.
        WIN32_FIND_DATAA found{};
        // For an item with the reparse attribute, the search result carries the reparse tag in
        // dwReserved0. If the search fails the tag is unknown, and the path is reported as a link.
        const HANDLE search = FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return true;
        FindClose(search);
        return IsReparseTagNameSurrogate(found.dwReserved0);
    }
    // CreateDirectoryA makes only the last folder of the path and also fails when it already
    // exists, so parents have to be created first.
    bool createFolder(const Text& path) override { return CreateDirectoryA(path.c_str(), nullptr) != 0; }
    // CREATE_ALWAYS is refused for an existing read-only, hidden or system file, so these
    // attributes have to be cleared before createFile can replace it.
    void setNormalAttributes(const Text& path) override { SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL); }
    std::unique_ptr<OutputFile> createFile(const Text& path) override {
        const HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        return memberOutputFile(file);
    }
};

}  // namespace

std::unique_ptr<OutputFile> memberOutputFile(HANDLE file) { return std::make_unique<Win32OutputFile>(file); }

int extractArchive(const Text& archivePath, const Text& destinationFolder, const ProgressHandler& onProgress) {
    Win32ArchiveSource source;
    Win32DestinationFiles files;
    return extractArchiveWith(source, files, archivePath, destinationFolder, onProgress);
}

}  // namespace gbsetup
