// Writes the installer's archive: a plain ZIP (no ZIP64) whose members come in sorted order,
// each folder before everything inside it, names in GBK with "/" separators, every member with
// an extended timestamp and an MS-DOS time written as UTC. Members are deflated, or with LZMA
// compressed one by one (ZIP method 14) or in solid blocks (src/packer/lzma_compression.h);
// those that would not shrink are stored.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/text.h"
#include "packer/files.h"

namespace gbsetup::packer {

struct SourceEntry {
    std::string diskPath;  // empty for a folder member that stands for no folder on disk
    std::string name;      // GBK; folders end with "/"
    bool folder = false;
    std::int64_t modified = 0;  // seconds since 1970, UTC
    std::uint64_t size = 0;
    FileIdentity identity;  // a file's, when listed: only that file is packed
};

// Lists a folder's tree in archive order. With `topFolderGbk` the tree goes under that
// folder. `fixedTime` replaces every modification time. Refuses links, special files, names
// the installer cannot use and names that differ only in letter case (one file on Windows).
bool listSourceTree(const std::string& root, const std::string& topFolderGbk, std::optional<std::int64_t> fixedTime,
                    std::vector<SourceEntry>& entries, std::string& error);

enum class ArchiveCompression { Deflate, Lzma, Solid };

// A solid archive's stream is coded in blocks of about this many bytes of files, in parallel.
// Each later block's coder first takes in the stream's last 8 MiB before it (its preset), which
// costs about a third of coding them: longer blocks spend less on that, shorter ones share the
// cores better. 32 MiB packed 200 MB of DLLs in the least time on two cores.
inline constexpr std::uint64_t kSolidBlockBytes = 32ull << 20;

struct ArchiveOptions {
    ArchiveCompression compression = ArchiveCompression::Deflate;
    std::uint64_t solidBlockBytes = kSolidBlockBytes;
    unsigned threads = 0;               // 0: all cores
    std::uint64_t maxArchiveBytes = 0;  // refuse once the archive would pass it; 0: ZIP's own limit
    std::function<void(std::uint64_t doneBytes, std::uint64_t totalBytes)> progress;
};

// Takes the archive's bytes in order; false stops the writing, with `error` set.
using ArchiveSink = std::function<bool(ByteView bytes, std::string& error)>;

// Reads, compresses (in parallel) and writes the members to `sink`.
bool writeArchive(const std::vector<SourceEntry>& entries, const ArchiveSink& sink, const ArchiveOptions& options,
                  std::string& error);

// MS-DOS date (high 16 bits) and time (low 16 bits) of a UTC time, clamped to 1980..2107.
std::uint32_t dosDateTime(std::int64_t utcSeconds);

}  // namespace gbsetup::packer
