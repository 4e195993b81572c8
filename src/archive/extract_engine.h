// The extraction engine: minizip's member walk, the path rules and the progress reports,
// over a file-system seam with a Win32 back-end (the installer) and a POSIX back-end (the
// packer's extract command, native tests and the benchmark).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/extract.h"
#include "archive/zip_times.h"
#include "package/lead_bytes.h"
#include "package/text.h"

namespace gbsetup {

enum class PathKind { Nothing, File, Folder, Link };  // Link: a symbolic link or junction, not followed

// How entering a folder went: Created only for the call that created it.
enum class FolderEntry { Refused, Existing, Created };

// An archive already open for reading: the engine never opens it by name.
class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    virtual std::uint64_t size() = 0;
    // Reads up to `length` bytes at `offset`: the count read (fewer only at the end), or -1.
    virtual std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) = 0;
};

// A file opened for one member; closed when destroyed.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual bool write(const std::uint8_t* data, std::size_t length) = 0;  // false unless all written
    // After the last write: the member's times, then the normal attribute.
    virtual void finish(const MemberTimes& times) = 0;
};

// The destination side. Paths have "\" separators, as Windows takes them, in the code page
// the back-end names. The folders a back-end enters stay open until it is destroyed, so that
// nobody can rename, remove or replace them with a link while the extraction writes into them.
class DestinationFiles {
public:
    virtual ~DestinationFiles() = default;
    // The lead bytes of the code page its paths are in, by which they split into levels.
    virtual const LeadBytes& pathLeadBytes() const = 0;
    // What is at path; a link at its last level is reported as Link, never followed.
    virtual PathKind kindAt(const Text& path) = 0;
    // Opens and holds the folder at path (ending with "\"), first creating it when it is
    // missing and createMissing is set. Refused when it is not a folder, is a link, or cannot be
    // opened or created. The level above it has been entered first (the outermost excepted).
    virtual FolderEntry enterFolder(const Text& path, bool createMissing) = 0;
    // A member's file in an entered folder, for writing, with no sharing: a missing file is
    // created; an existing file with one link gets the normal attribute and is truncated; one
    // with other hard links loses this name and a new file is created, so the other links
    // keep their bytes. Null for a link, a folder, or any failure.
    virtual std::unique_ptr<OutputFile> createFile(const Text& path) = 0;
};

// Enters every level of path, outermost first ("\\server\share\" counting as one level),
// creating the missing ones when asked. 1 when every level is entered, else 0.
int enterFolderPath(DestinationFiles& files, const Text& path, bool createMissing);

// Creates and enters every missing folder along path. 1 when all exist afterwards, else 0.
inline int createFolderPath(DestinationFiles& files, const Text& path) { return enterFolderPath(files, path, true); }

// The test that an archive's first kSignatureTestBytes bytes pass before anything else is
// read: a local header's signature, and a positive signed 32-bit number at offset 24 (the
// high half of the uncompressed size and the name length). False for fewer bytes.
inline constexpr std::size_t kSignatureTestBytes = 32;
bool passesSignatureTest(ByteView head);

// done / count × 100 truncated, in long double on every build; 0 when count is 0.
std::int32_t progressPercent(std::uint32_t membersDone, std::uint32_t memberCount);

// How an extraction ended. The numbers are the codes that the log shows.
enum class ExtractionResult {
    Complete = 1,  // every member written, or stopped by the progress handler
    Failed = 0,
    NoDestination = -1,  // an empty destination folder
};

// Extracts the archive into destinationFolder over the given seam.
ExtractionResult extractArchiveWith(ArchiveReader& archive, DestinationFiles& files, const Text& destinationFolder,
                                    const ProgressHandler& onProgress);

}  // namespace gbsetup
