/*
 * Wraps another DestinationFiles so that the calls an extraction makes also build a record of what
 * it produced. Folders and files are noted once the wrapped object reports success, and each file
 * is handed out inside a counter that adds to one shared byte total.
 */
#include "install/written_entries.h"

#include "archive/zip_names.h"

namespace gbsetup {
namespace {

class CountedFile : public OutputFile {
public:
    // Holds a reference to the total, so the WrittenEntries that made this file must outlive it.
    CountedFile(std::unique_ptr<OutputFile> file, std::uint64_t& bytes) : file_(std::move(file)), bytes_(bytes) {}
    bool write(const std::uint8_t* data, std::size_t length) override {
        if (!file_->write(data, length)) return false;
        bytes_ += length;
        return true;
    }
    void finish(const MemberTimes& times) override { file_->finish(times); }

private:
    std::unique_ptr<OutputFile> file_;
    std::uint64_t& bytes_;
};

}  // namespace

FolderEntry WrittenEntries::enterFolder(const Text& path, bool createMissing) {
    const FolderEntry entry = files_.enterFolder(path, createMissing);
    if (entry == FolderEntry::Created) {
        Text folder = path;
        if (endsWithBackslash(folder, files_.pathLeadBytes())) folder.pop_back();
        folders_created_.push_back(folder);
    }
    return entry;
}

std::unique_ptr<OutputFile> WrittenEntries::createFile(const Text& path) {
    std::unique_ptr<OutputFile> file = files_.createFile(path);
    if (!file) return nullptr;
    // Noted before any byte is written, so a file whose writing fails later is still listed.
    files_written_.push_back(path);
    return std::make_unique<CountedFile>(std::move(file), bytes_written_);
}

std::vector<Text> relativeTo(const Text& folder, const std::vector<Text>& paths) {
    std::vector<Text> relative;
    for (const Text& path : paths) {
        // Byte-exact prefix test; folder itself is left out. With "C:\App\", "C:\App\bin\a.exe"
        // gives "bin\a.exe".
        if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0) {
            relative.push_back(path.substr(folder.size()));
        }
    }
    return relative;
}

}  // namespace gbsetup
