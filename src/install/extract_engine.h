// The extraction engine: minizip's member walk, the path rules and the progress reports,
// over a file-system seam with a Win32 back-end (the installer) and a POSIX back-end (the
// packer's extract command, native tests and the benchmark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "install/extract.h"
#include "install/zip_times.h"
#include "package/text.h"

namespace gbsetup {

enum class PathKind { Nothing, File, Folder };

// The archive file, open for reading with others allowed to read; closed when destroyed.
class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    virtual std::uint64_t size() = 0;
    // Reads up to `length` bytes at `offset`: the count read (fewer only at the end), or -1.
    virtual std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) = 0;
};

class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual bool exists(const Text& path) = 0;
    virtual std::unique_ptr<ArchiveReader> open(const Text& path) = 0;  // null on failure
};

// A file created for one member; closed when destroyed.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual bool write(const std::uint8_t* data, std::size_t length) = 0;  // false unless all written
    virtual void setTimes(const MemberTimes& times) = 0;
};

// The destination side. Paths are GBK with "\" separators, as Windows takes them.
class DestinationFiles {
public:
    virtual ~DestinationFiles() = default;
    virtual PathKind kindAt(const Text& path) = 0;
    virtual bool isLink(const Text& path) = 0;  // a symbolic link or junction
    virtual bool createFolder(const Text& path) = 0;
    virtual void setNormalAttributes(const Text& path) = 0;
    // Write access, no sharing, an existing file truncated; null on failure.
    virtual std::unique_ptr<OutputFile> createFile(const Text& path) = 0;
};

// Creates every missing folder along path, outermost first. 1 when all exist afterwards, else 0.
int createFolderPath(DestinationFiles& files, const Text& path);

// done / count × 100 truncated, in long double on every build; 0 when count is 0.
std::int32_t progressPercent(std::uint32_t membersDone, std::uint32_t memberCount);

// extractArchive over the given seam: 1 complete or stopped by the handler, 0 failed,
// -1 an empty argument or nothing at archivePath.
int extractArchiveWith(ArchiveSource& source, DestinationFiles& files, const Text& archivePath,
                       const Text& destinationFolder, const ProgressHandler& onProgress);

}  // namespace gbsetup
