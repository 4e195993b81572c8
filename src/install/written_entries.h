// What an extraction wrote, for the uninstall record: a destination seam that passes every
// call on and notes the files it created or replaced and the folders it created (a folder that
// was there before belongs to someone else and is never noted).
#pragma once

#include <cstdint>
#include <vector>

#include "archive/extract_engine.h"

namespace gbsetup {

class WrittenEntries : public DestinationFiles {
public:
    explicit WrittenEntries(DestinationFiles& files) : files_(files) {}

    const LeadBytes& pathLeadBytes() const override { return files_.pathLeadBytes(); }
    PathKind kindAt(const Text& path) override { return files_.kindAt(path); }
    FolderEntry enterFolder(const Text& path, bool createMissing) override;
    std::unique_ptr<OutputFile> createFile(const Text& path) override;

    // Full paths in the order of the calls; folders without their trailing backslash.
    const std::vector<Text>& files() const { return files_written_; }
    const std::vector<Text>& createdFolders() const { return folders_created_; }
    std::uint64_t bytesWritten() const { return bytes_written_; }

private:
    DestinationFiles& files_;
    std::vector<Text> files_written_;
    std::vector<Text> folders_created_;
    std::uint64_t bytes_written_ = 0;
};

// The paths under folder (which ends with a backslash), relative to it; others are left out.
std::vector<Text> relativeTo(const Text& folder, const std::vector<Text>& paths);

}  // namespace gbsetup
