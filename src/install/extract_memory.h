// An archive held in memory, for extracting a package's archive without a temporary file.
#pragma once

#include "install/extract_engine.h"

namespace gbsetup {

// Serves the same bytes whatever path is asked for; the bytes must outlive the source.
class MemoryArchiveSource : public ArchiveSource {
public:
    explicit MemoryArchiveSource(ByteView archive) : archive_(archive) {}
    bool exists(const Text&) override { return true; }
    std::unique_ptr<ArchiveReader> open(const Text& path) override;

private:
    ByteView archive_;
};

}  // namespace gbsetup
