// Files the packer reads whole, and output that appears only when it is complete. Paths are
// UTF-8 on every platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "package/text.h"

namespace gbsetup::packer {

// A file in the folder of `target` that is removed unless kept; keep() renames it to `target`.
class PendingFile {
public:
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open(std::string& error);
    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    // Flushes, closes and renames into place.
    bool keep(std::string& error);

private:
    std::string target_;
    std::string path_;
    std::FILE* stream_ = nullptr;
};

// A whole file mapped for reading.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool open(const std::string& path, std::string& error);
    ByteView view() const { return ByteView(static_cast<const std::uint8_t*>(data_), size_); }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

enum class FileKind { File, Folder, Link, Other };

struct FileFacts {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970, UTC
};

// What is at `path`; a link itself unless `followLink`. False, with the reason, when unreadable.
bool readFileFacts(const std::string& path, bool followLink, FileFacts& facts, std::string& error);

bool readFileBytes(const std::string& path, ByteBuffer& bytes, std::string& error);

}  // namespace gbsetup::packer
