#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "packer/files.h"

namespace gbsetup::packer {

PendingFile::PendingFile(const std::string& target) : target_(target) {}

PendingFile::~PendingFile() {
    if (stream_) std::fclose(stream_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool PendingFile::open(std::string& error) {
    std::string pattern = target_ + ".partial-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = target_ + ": cannot create a file beside it: " + std::strerror(errno);
        return false;
    }
    path_ = pattern;
    stream_ = ::fdopen(fd, "w+b");
    if (!stream_) {
        ::close(fd);
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PendingFile::keep(std::string& error) {
    const bool flushed = std::fflush(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    // mkstemp makes the file private; an installer is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0666 & ~mask);
    if (!flushed || !closed || std::rename(path_.c_str(), target_.c_str()) != 0) {
        error = target_ + ": cannot write: " + std::strerror(errno);
        return false;
    }
    path_.clear();
    return true;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

bool MappedFile::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": cannot read: " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    size_ = static_cast<std::size_t>(st.st_size);
    void* data = size_ ? ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0) : nullptr;
    ::close(fd);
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
    return true;
}

}  // namespace gbsetup::packer
