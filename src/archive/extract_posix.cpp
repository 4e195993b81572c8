/*
 * Opens archives and writes extracted members through POSIX descriptors. A destination path is
 * split into its parent folder, looked up in a map of open descriptors, and one last name, and the
 * system calls work on that pair. enterFolder fills the map from the top level down, so createFile
 * succeeds only below a folder entered before it, or at a first level relative to the current
 * folder. The returned file takes the bytes, then its times.
 */
#include "archive/extract_posix.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "archive/owned_descriptor_posix.h"
#include "archive/zip_names.h"

namespace gbsetup {
namespace {

// Pure ASCII is the same in both encodings and skips iconv, so it works even where iconv lacks
// GBK. On failure utf8 keeps its old value.
bool gbkToUtf8(const Text& gbk, std::string& utf8) {
    if (std::all_of(gbk.begin(), gbk.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        utf8 = gbk;
        return true;
    }
    const iconv_t converter = iconv_open("UTF-8", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out(gbk.size() * 2, '\0');  // a GBK character takes at most 3 UTF-8 bytes for its 2
    char* in = const_cast<char*>(gbk.data());
    std::size_t inLeft = gbk.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const bool converted = iconv(converter, &in, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(converter);
    if (!converted) return false;
    // outLeft is what iconv left unused: one two-byte character that became three bytes leaves 1
    // of 4, so 3 remain.
    out.resize(out.size() - outLeft);
    utf8 = std::move(out);
    return true;
}

class PosixArchiveReader : public ArchiveReader {
public:
    explicit PosixArchiveReader(int fd) : fd_(fd) {}
    std::uint64_t size() override {
        struct stat status {};
        return ::fstat(fd_.get(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    }
    std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        std::size_t done = 0;
        // pread may return less than asked, so the loop runs until the buffer is full or the file
        // ends. A result below length means the end; an error gives -1 even after some bytes
        // arrived.
        while (done < length) {
            const ssize_t got = ::pread(fd_.get(), buffer + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return -1;
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return static_cast<std::int64_t>(done);
    }

private:
    OwnedDescriptor fd_;
};

class PosixOutputFile : public OutputFile {
public:
    explicit PosixOutputFile(int fd) : fd_(fd) {}
    bool write(const std::uint8_t* data, std::size_t length) override {
        while (length > 0) {
            const ssize_t wrote = ::write(fd_.get(), data, length);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            data += wrote;
            length -= static_cast<std::size_t>(wrote);
        }
        return true;
    }
    // The file is writable once open for writing: nothing stands for the normal attribute here.
    void finish(const MemberTimes& times) override {
        // UTIME_OMIT leaves a time as it is. A valid MS-DOS time fills both slots first and the
        // other times then replace their own, so a member with only hasLastWrite still gets its
        // access time from the MS-DOS fields.
        timespec accessAndWrite[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
        std::int64_t dosSeconds = 0;
        if (dosTimeToUnixSeconds(times.dosDate, times.dosTime, dosSeconds)) {
            accessAndWrite[0] = accessAndWrite[1] = {static_cast<time_t>(dosSeconds), 0};
        }
        if (times.hasLastAccess) accessAndWrite[0] = {static_cast<time_t>(times.lastAccess), 0};
        if (times.hasLastWrite) accessAndWrite[1] = {static_cast<time_t>(times.lastWrite), 0};
        ::futimens(fd_.get(), accessAndWrite);
    }

private:
    OwnedDescriptor fd_;
};

// O_NOFOLLOW guards the last level alone, so name must be a single level; the levels above are
// fixed by the parent descriptor.
int openFolderAt(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::unique_ptr<OutputFile> createNewFileAt(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd);
}

}  // namespace

bool toNativePath(const Text& path, std::string& native) {
    if (!gbkToUtf8(path, native)) return false;
    // Only after the conversion is each backslash byte a separator: in GBK, 0x5C can also be the
    // second byte of a character.
    std::replace(native.begin(), native.end(), '\\', '/');
    return true;
}

std::unique_ptr<ArchiveReader> openPosixArchive(const Text& path) {
    std::string native;
    if (!toNativePath(path, native)) return nullptr;
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixArchiveReader>(fd);
}

bool PosixDestinationFiles::locate(const Text& path, int& parent, std::string& name) {
    const Text trimmed = endsWithBackslash(path, kGbkLeadBytes) ? path.substr(0, path.size() - 1) : path;
    const Text parentPath = parentFolder(trimmed, kGbkLeadBytes);
    parent = AT_FDCWD;
    if (parentPath.empty() && (trimmed.empty() || trimmed[0] != '\\')) {
        // The root, or a first level relative to the current folder.
        name = trimmed.empty() ? "/" : "";
        return trimmed.empty() || toNativePath(trimmed, name);
    }
    const auto found = entered_.find(parentPath + '\\');
    if (found == entered_.end()) return false;
    parent = found->second.get();
    return toNativePath(trimmed.substr(parentPath.size() + 1), name);
}

PathKind PosixDestinationFiles::kindAt(const Text& path) {
    int parent = AT_FDCWD;
    std::string name;
    // Without an entered parent the whole path is looked up instead, so a destination can be
    // examined before its folders are entered.
    if (!locate(path, parent, name)) {
        const Text trimmed = endsWithBackslash(path, kGbkLeadBytes) ? path.substr(0, path.size() - 1) : path;
        if (!toNativePath(trimmed, name)) return PathKind::Nothing;
    }
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return PathKind::Nothing;
    if (S_ISLNK(status.st_mode)) return PathKind::Link;
    return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::File;
}

FolderEntry PosixDestinationFiles::enterFolder(const Text& path, bool createMissing) {
    if (entered_.count(path) != 0) return FolderEntry::Existing;
    int parent = AT_FDCWD;
    std::string name;
    if (!locate(path, parent, name)) return FolderEntry::Refused;
    OwnedDescriptor folder(openFolderAt(parent, name));
    bool created = false;
    // mkdirat returns no descriptor, so the new folder is opened with the same flags as an
    // existing one. If another process makes it first, mkdirat fails and the folder is refused.
    if (folder.get() < 0 && errno == ENOENT && createMissing && ::mkdirat(parent, name.c_str(), 0777) == 0) {
        created = true;
        folder = OwnedDescriptor(openFolderAt(parent, name));
    }
    if (folder.get() < 0) return FolderEntry::Refused;
    entered_.emplace(path, std::move(folder));
    return created ? FolderEntry::Created : FolderEntry::Existing;
}

std::unique_ptr<OutputFile> PosixDestinationFiles::createFile(const Text& path) {
    int parent = AT_FDCWD;
    std::string name;
    if (!locate(path, parent, name) || name == "/") return nullptr;
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? createNewFileAt(parent, name) : nullptr;
    }
    if (!S_ISREG(status.st_mode)) return nullptr;
    if (status.st_nlink > 1) {
        // Truncating would change the file behind the other links.
        if (::unlinkat(parent, name.c_str(), 0) != 0) return nullptr;
        return createNewFileAt(parent, name);
    }
    if ((status.st_mode & S_IWUSR) == 0) {
        ::fchmodat(parent, name.c_str(), (status.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
    }
    // O_NONBLOCK: whatever replaced the file since it was looked at, a pipe does not block.
    const int fd = ::openat(parent, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto file = std::make_unique<PosixOutputFile>(fd);
    // The earlier look was by name, so the opened file is checked again and emptied last; O_TRUNC
    // in the open would empty it before the check. An early return closes fd through file.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        return nullptr;
    }
    return file;
}

}  // namespace gbsetup
