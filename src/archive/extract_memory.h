// An archive held in memory, for extracting a package's archive without a temporary file.
#pragma once

#include "archive/extract_engine.h"

namespace gbsetup {

// Reads the given bytes, which must outlive the reader.
class MemoryArchiveReader : public ArchiveReader {
public:
    explicit MemoryArchiveReader(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t size() override { return bytes_.size(); }
    std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override;

private:
    ByteView bytes_;
};

}  // namespace gbsetup
