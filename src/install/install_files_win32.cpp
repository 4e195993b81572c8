/*
 * Holds folders open and creates the installation's own files in them. Both ways of making a file
 * follow one order: removeLeftover frees the name, then CREATE_NEW makes the file or fails.
 * writeTemporaryArchive leaves holding the folder to its caller and returns the open file as an
 * object that reads and deletes it through its handle, while createFileInHeldFolders holds the
 * folders itself, only for the length of the call.
 */
#include "install/install_files_win32.h"

#include <windows.h>

#include <limits>

#include "archive/zip_names.h"
#include "install/ansi_paths_win32.h"
#include "install/shortcut.h"
#include "package/file_handles_win32.h"
#include "package/owned_handle_win32.h"

namespace gbsetup {
namespace {

// Written, then read by the extraction, then deleted: all through the one handle.
constexpr DWORD kArchiveAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

class Win32HeldFolder : public HeldFolder {
public:
    Win32HeldFolder() : levels_(std::make_unique<AnsiPaths>()) {}
    bool hold(const Text& folder) { return enterFolderPath(levels_, folder, false) == 1; }

private:
    Win32DestinationFiles levels_;
};

class Win32TemporaryArchive : public TemporaryArchive {
public:
    explicit Win32TemporaryArchive(HANDLE file) : reader_(file) {}
    bool isOpen() const { return reader_.handle() != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return reader_.handle(); }
    ArchiveReader& reader() override { return reader_; }
    void remove() override { markForDeletion(reader_.handle()); }

private:
    Win32ArchiveReader reader_;
};

// A read-only leftover, or one open elsewhere, stays; creating the archive then fails.
void removeLeftover(const Text& path) {
    const OwnedHandle leftover(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                           kOpenTheLinkItself, nullptr));
    // The file goes when leftover closes at the end of this function, so the name is free before
    // the caller creates it anew.
    if (leftover.isValid()) markForDeletion(leftover.get());
}

}  // namespace

std::unique_ptr<HeldFolder> holdFolder(const Text& folder) {
    auto held = std::make_unique<Win32HeldFolder>();
    if (!held->hold(folder)) return nullptr;
    return held;
}

std::unique_ptr<TemporaryArchive> writeTemporaryArchive(const Text& path, const PackageBytes& bytes) {
    if (textEquals(path, Text())) return nullptr;
    removeLeftover(path);
    // CREATE_NEW fails if the name has been taken again since the removal, so the bytes are never
    // written into somebody else's file.
    const HANDLE file = CreateFileA(path.c_str(), kArchiveAccess, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | kOpenTheLinkItself, nullptr);
    auto archive = std::make_unique<Win32TemporaryArchive>(file);
    if (!archive->isOpen()) return nullptr;
    const bool whole = bytes.forEachWindow([&archive](ByteView window) {
        // WriteFile takes a 32-bit size: a window of 4,294,967,296 bytes would be cast to 0, so it
        // is refused instead.
        if (window.size() > std::numeric_limits<DWORD>::max()) return false;
        const DWORD size = static_cast<DWORD>(window.size());
        DWORD written = 0;
        return WriteFile(archive->handle(), window.data(), size, &written, nullptr) && written == size;
    });
    if (!whole) return nullptr;
    return archive;
}

OwnedHandle createFileInHeldFolders(const Text& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // A result of MAX_PATH or more is the buffer size needed: a 259-character path returns 259 and
    // passes, a 260-character one returns 261 and fails.
    if (length == 0 || length >= MAX_PATH) return OwnedHandle();
    const Text file(full, length);
    const std::unique_ptr<HeldFolder> folder = holdFolder(withTrailingBackslash(parentFolder(file)));
    if (!folder) return OwnedHandle();
    removeLeftover(file);
    return OwnedHandle(CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | kOpenTheLinkItself, nullptr));
}

bool isExistingFile(const Text& path) {
    // A symbolic link is asked about itself, so one whose target is missing still counts as
    // existing.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace gbsetup
