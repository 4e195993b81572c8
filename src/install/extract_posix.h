// The extraction seam on Linux: the engine's GBK paths with "\" separators become UTF-8
// paths with "/". MS-DOS times are read as UTC, as on Windows.
#pragma once

#include <string>

#include "install/extract_engine.h"

namespace gbsetup {

// False when the path is not GBK.
bool toNativePath(const Text& path, std::string& native);

class PosixArchiveSource : public ArchiveSource {
public:
    bool exists(const Text& path) override;
    std::unique_ptr<ArchiveReader> open(const Text& path) override;
};

class PosixDestinationFiles : public DestinationFiles {
public:
    PathKind kindAt(const Text& path) override;
    bool isLink(const Text& path) override;
    bool createFolder(const Text& path) override;
    void setNormalAttributes(const Text& path) override;
    std::unique_ptr<OutputFile> createFile(const Text& path) override;
};

}  // namespace gbsetup
