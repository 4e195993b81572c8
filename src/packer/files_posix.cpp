/*
 * Implements the packer's file access with POSIX calls. A PendingFile is created under a temporary
 * name, written through its C stream, and then either renamed over the target by keep() or
 * unlinked by the destructor; path_ is non-empty exactly while there is a name to remove or
 * create. The reading functions open first and then examine the open descriptor with fstat, so the
 * checks on type, size and identity concern the very file whose bytes are read or mapped. Whole
 * reads end in the shared readOpenFile loop.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/owned_descriptor_posix.h"
#include "packer/files.h"

namespace gbsetup::packer {

PendingFile::PendingFile(const std::string& target, const std::string& pendingPath)
    : target_(target), path_(pendingPath) {}

PendingFile::~PendingFile() {
    // The stream is still set only when close() has not run; an empty path_ means that the file
    // was kept or never created.
    if (stream_) std::fclose(stream_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool PendingFile::open(std::string& error) {
    int fd;
    if (path_.empty()) {
        std::string pattern = target_ + ".partial-XXXXXX";
        // mkstemp replaces the X characters in place, so pattern holds the real name afterwards.
        fd = ::mkstemp(pattern.data());
        if (fd >= 0) path_ = pattern;
    } else {
        // O_EXCL makes the call fail when the name exists, so a file already there is not
        // overwritten.
        fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        // The reason is taken before other calls can change errno. Clearing path_ then keeps the
        // destructor from unlinking a file that this object did not create.
        const std::string reason = std::strerror(errno);
        path_.clear();
        error = target_ + ": cannot create a file beside it: " + reason;
        return false;
    }
    // On failure path_ stays set, so the destructor still removes the new empty file.
    stream_ = ::fdopen(fd, "w+b");
    if (!stream_) {
        ::close(fd);
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PendingFile::close(std::string& error) {
    // A stream already closed counts as success, which lets keep() follow an earlier close().
    if (!stream_) return true;
    // fflush must come first: it moves the C library's buffer to the kernel, and fsync then writes
    // the kernel's data to disk.
    const bool flushed = std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
    const bool closed = std::fclose(stream_) == 0;
    // fclose ends the stream even when it reports an error, so the pointer is dropped in both
    // cases and the destructor cannot close it twice.
    stream_ = nullptr;
    if (flushed && closed) return true;
    error = target_ + ": cannot write: " + std::strerror(errno);
    return false;
}

bool PendingFile::keep(std::string& error) {
    if (!close(error)) return false;
    // mkstemp makes the file private; an installer is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0666 & ~mask);
    // rename replaces an existing target in one step, but does not cross file systems, so the
    // pending file must be on the target's. After a failure path_ is still set and the destructor
    // removes the file.
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        error = target_ + ": cannot write: " + std::strerror(errno);
        return false;
    }
    path_.clear();
    return true;
}

bool makePrivateFolder(const std::string& target, std::string& folder, std::string& error) {
    std::string pattern = target + ".signing-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and writes its final name into pattern. Removing
    // the folder is left to the caller.
    if (!::mkdtemp(pattern.data())) {
        error = target + ": cannot create a folder beside it: " + std::strerror(errno);
        return false;
    }
    folder = pattern;
    return true;
}

MappedFile::~MappedFile() {
    // An empty file leaves data_ null and has nothing to unmap. A view from view() must not be
    // used after this.
    if (data_) ::munmap(data_, size_);
}

namespace {

// O_NONBLOCK: opening a FIFO does not wait for a writer (it is then refused as no regular file).
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

bool readRegularFile(int fd, const struct stat& st, const std::string& path, std::uint64_t maxBytes, ByteBuffer& bytes,
                     std::string& error) {
    if (!S_ISREG(st.st_mode)) {
        error = path + ": is not a regular file";
        return false;
    }
    const ReadSome read = [fd](std::uint8_t* buffer, std::size_t length, std::string& why) -> std::int64_t {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, length);
            if (n >= 0) return n;
            // A read interrupted by a signal is tried again; other errors end the whole read.
            if (errno != EINTR) {
                why = std::strerror(errno);
                return -1;
            }
        }
    };
    return readOpenFile(read, static_cast<std::uint64_t>(st.st_size), maxBytes, path, bytes, error);
}

FileIdentity identityOf(const struct stat& st) {
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

bool MappedFile::open(const std::string& path, std::uint64_t maxBytes, std::string& error) {
    const OwnedDescriptor fd(::open(path.c_str(), kReadFlags));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": is not a regular file";
        return false;
    }
    // Compared in 64 bits, before the size is narrowed to size_t.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        error = fileTooLarge(path, maxBytes);
        return false;
    }
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file keeps a null pointer and counts as opened. The
    // mapping stays valid after the descriptor is closed.
    void* data = size_ ? ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd.get(), 0) : nullptr;
    if (data == MAP_FAILED) {
        error = path + ": cannot map: " + std::strerror(errno);
        size_ = 0;
        return false;
    }
    data_ = data;
    return true;
}

bool readFileFacts(const std::string& path, bool followLink, FileFacts& facts, std::string& error) {
    struct stat st;
    // Only lstat can report a link; stat describes what the link leads to.
    if ((followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    facts.kind = S_ISLNK(st.st_mode)   ? FileKind::Link
                 : S_ISDIR(st.st_mode) ? FileKind::Folder
                 : S_ISREG(st.st_mode) ? FileKind::File
                                       : FileKind::Other;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.modified = static_cast<std::int64_t>(st.st_mtime);
    facts.identity = identityOf(st);
    return true;
}

bool resolveRealPath(const std::string& path, std::string& real, std::string& error) {
    // With a null buffer realpath allocates the result itself, hence the free below once it is
    // copied.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    real = resolved;
    std::free(resolved);
    return true;
}

bool readFileBytes(const std::string& path, std::uint64_t maxBytes, ByteBuffer& bytes, std::string& error) {
    const OwnedDescriptor fd(::open(path.c_str(), kReadFlags));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    return readRegularFile(fd.get(), st, path, maxBytes, bytes, error);
}

bool readListedFile(const std::string& path, const FileIdentity& identity, std::uint64_t maxBytes, ByteBuffer& bytes,
                    std::string& error) {
    // O_NOFOLLOW fails with ELOOP when the last part of the path is a link; links in the folders
    // above it are still followed.
    const OwnedDescriptor fd(::open(path.c_str(), kReadFlags | O_NOFOLLOW));
    if (fd.get() < 0 && errno == ELOOP) {
        error = path + ": has become a symbolic link since it was listed; it is not packed";
        return false;
    }
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // Catches a different file put under the same name: its device or inode number differs from
    // the listed one.
    if (!(identityOf(st) == identity)) {
        error = path + ": is no longer the file that was listed (it was replaced); it is not packed";
        return false;
    }
    return readRegularFile(fd.get(), st, path, maxBytes, bytes, error);
}

}  // namespace gbsetup::packer
