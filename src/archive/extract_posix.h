// The extraction seam on Linux: the engine's GBK paths with "\" separators become UTF-8
// paths with "/". MS-DOS times are read as UTC, as on Windows. Folders are entered one level
// at a time under the descriptor of the level above, and no link is ever followed.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "archive/extract_engine.h"
#include "archive/owned_descriptor_posix.h"

namespace gbsetup {

// False when the path is not GBK.
bool toNativePath(const Text& path, std::string& native);

// The archive at path, open for reading; null when it cannot be opened.
std::unique_ptr<ArchiveReader> openPosixArchive(const Text& path);

class PosixDestinationFiles : public DestinationFiles {
public:
    const LeadBytes& pathLeadBytes() const override { return kGbkLeadBytes; }
    PathKind kindAt(const Text& path) override;
    FolderEntry enterFolder(const Text& path, bool createMissing) override;
    std::unique_ptr<OutputFile> createFile(const Text& path) override;

private:
    // The entered folder above path (or the current folder, for the root and a relative first
    // level) and path's last level, native. False when the folder above was not entered.
    bool locate(const Text& path, int& parent, std::string& name);

    std::map<Text, OwnedDescriptor> entered_;  // folder path ending with "\" -> its open descriptor
};

}  // namespace gbsetup
