// Files the packer reads whole, and output that appears only when it is complete. Paths are
// UTF-8 on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "package/text.h"

namespace gbsetup::packer {

// A file in the folder of `target` that is removed unless kept; keep() renames it to `target`.
class PendingFile {
public:
    // `pendingPath`, when given, is where the file is made (a new file); by default a unique
    // name beside `target`.
    explicit PendingFile(const std::string& target, const std::string& pendingPath = std::string());
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open(std::string& error);
    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // Flushes and closes the stream; the file stays pending.
    bool close(std::string& error);
    // The file at `path`, on the same volume, becomes the pending file in place of the one written.
    void adopt(const std::string& path);
    // Flushes, closes and renames into place.
    bool keep(std::string& error);

private:
    std::string target_;
    std::string path_;
    std::FILE* stream_ = nullptr;
};

// A new folder beside `target`, named as it with `.signing-` and a unique ending; `folder`
// receives its path. On Linux only this user may use it; on Windows it has the access list of
// the folder it is in, as the output file has.
bool makePrivateFolder(const std::string& target, std::string& folder, std::string& error);

// A whole regular file mapped for reading.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Refuses devices, pipes and files larger than `maxBytes`.
    bool open(const std::string& path, std::uint64_t maxBytes, std::string& error);
    ByteView view() const { return ByteView(static_cast<const std::uint8_t*>(data_), size_); }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

enum class FileKind { File, Folder, Link, Other };

// Which file a name stands for: two names with the same identity name the same file.
struct FileIdentity {
    std::uint64_t volume = 0;  // the device (POSIX) or the volume's serial number (Windows)
    std::uint64_t index = 0;   // the inode or the file index
    bool operator==(const FileIdentity& other) const { return volume == other.volume && index == other.index; }
};

struct FileFacts {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970, UTC
    FileIdentity identity;
};

// What is at `path`; a link itself unless `followLink`. False, with the reason, when unreadable.
bool readFileFacts(const std::string& path, bool followLink, FileFacts& facts, std::string& error);

// `path` made absolute with every link along it resolved; false, with the reason, when it
// names nothing.
bool resolveRealPath(const std::string& path, std::string& real, std::string& error);

// Reads a regular file whole, following links: for files named on the command line. Refuses
// devices, pipes and files larger than `maxBytes`.
bool readFileBytes(const std::string& path, std::uint64_t maxBytes, ByteBuffer& bytes, std::string& error);

// Reads the regular file that readFileFacts (not following links) found at `path` with
// `identity`: opened without following a link, and refused when `path` has become a link or
// names another file since.
bool readListedFile(const std::string& path, const FileIdentity& identity, std::uint64_t maxBytes, ByteBuffer& bytes,
                    std::string& error);

// For the platform files: reads an open file whole through `read`, which returns the count
// read, 0 at the end, or -1 with the reason. `expectedSize` is what the file held when opened.
using ReadSome = std::function<std::int64_t(std::uint8_t* buffer, std::size_t length, std::string& why)>;
bool readOpenFile(const ReadSome& read, std::uint64_t expectedSize, std::uint64_t maxBytes, const std::string& path,
                  ByteBuffer& bytes, std::string& error);

// The reason a file larger than `maxBytes` is refused.
std::string fileTooLarge(const std::string& path, std::uint64_t maxBytes);

}  // namespace gbsetup::packer
