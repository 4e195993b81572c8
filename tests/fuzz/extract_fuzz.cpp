// libFuzzer target: the member walk over an archive in memory, into a file system in memory
// that records what would be written and checks the engine's promises on every call.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "archive/extract_engine.h"
#include "archive/extract_memory.h"
#include "archive/zip_names.h"

namespace {

using namespace gbsetup;

const Text kDestination = "C:\\dest";

// Ends the run with abort(), which libFuzzer records as a crash and which, unlike assert, stays
// active when NDEBUG is defined.
void require(bool condition) {
    if (!condition) std::abort();
}

// The prefix includes the separator: the first 8 bytes must be "C:\dest\", so "C:\dest2\a" fails,
// and so does "C:\dest" itself.
bool insideDestination(const Text& path) { return path.compare(0, kDestination.size() + 1, kDestination + "\\") == 0; }

class MemoryFile : public OutputFile {
public:
    // The reference points at this file's entry in MemoryFiles::files, so the object must not
    // outlive that map.
    explicit MemoryFile(std::size_t& size) : size_(size) {}
    bool write(const std::uint8_t*, std::size_t length) override {
        size_ += length;
        return true;
    }
    void finish(const MemberTimes&) override {}

private:
    std::size_t& size_;
};

class MemoryFiles : public DestinationFiles {
public:
    const LeadBytes& pathLeadBytes() const override { return kGbkLeadBytes; }
    // Folders are stored with a trailing backslash, so both spellings of the path are tried before
    // it is looked up as a file.
    PathKind kindAt(const Text& path) override {
        if (isFolder(path) || isFolder(path + "\\")) return PathKind::Folder;
        return files.count(path) != 0 ? PathKind::File : PathKind::Nothing;
    }
    FolderEntry enterFolder(const Text& path, bool createMissing) override {
        if (isFolder(path)) return FolderEntry::Existing;
        // Dropping the trailing backslash gives the name a file would have: "C:\dest\a\" is
        // refused once "C:\dest\a" is a file. An empty path never gets here, because isFolder
        // accepts it.
        if (!createMissing || files.count(path.substr(0, path.size() - 1)) != 0) return FolderEntry::Refused;
        require(path.size() <= kMaxPathBytes);
        if (path.size() > kDestination.size() + 1) require(insideDestination(path));
        folders.insert(path);
        return FolderEntry::Created;
    }
    std::unique_ptr<OutputFile> createFile(const Text& path) override {
        // The order matters: insideDestination proves the path has at least 8 bytes, so substr
        // cannot start past its end.
        require(insideDestination(path) && path.size() <= kMaxPathBytes &&
                isSafeMemberName(path.substr(kDestination.size() + 1)));
        const Text parent = parentFolder(path);
        if (parent != kDestination && folders.count(parent + "\\") == 0) return nullptr;
        files[path] = 0;
        // The writer keeps a reference into the map, which stays valid because std::map does not
        // move its entries when others are inserted.
        return std::make_unique<MemoryFile>(files[path]);
    }

    std::set<Text> folders;  // ending with "\\"
    std::map<Text, std::size_t> files;

private:
    bool isFolder(const Text& path) const {
        // Up to 3 bytes covers a drive root such as "C:\"; the destination counts as existing from
        // the start.
        return path.size() <= 3 || folders.count(path) != 0 || path == kDestination + "\\";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryArchiveReader archive(ByteView(data, size));
    MemoryFiles files;
    std::int32_t lastPercent = -1;
    std::uint32_t memberReports = 0;
    bool closed = false;
    // Each call before the closing one must count the members already reported, and nothing may
    // follow the closing call. Two members give membersDone 0, 1 and then 2, the last with 100
    // percent; an archive without members gives one closing call with 0 percent. Starting
    // lastPercent at -1 lets the first call report 0.
    const ExtractionResult result = extractArchiveWith(archive, files, kDestination, [&](const ExtractionProgress& p) {
        require(!closed && p.percent >= 0 && p.percent <= 100);
        closed = p.membersDone == p.memberCount;
        if (closed) {
            require(p.percent == (p.memberCount == 0 ? 0 : 100));
        } else {
            require(p.membersDone == memberReports && p.percent >= lastPercent);
            ++memberReports;
        }
        lastPercent = p.percent;
        return ProgressAnswer::None;
    });
    require(result == ExtractionResult::Failed || result == ExtractionResult::Complete);
    require(closed);
    // A complete walk has extracted every member it counted.
    if (result == ExtractionResult::Complete && lastPercent == 100) require(memberReports > 0);
    // lastPercent now holds the closing call's value, which is 0 only when memberCount was 0, so a
    // failure is accepted only with no members counted.
    if (result == ExtractionResult::Failed) require(lastPercent == 0);
    return 0;
}
