/*
 * Serves an archive from a block of memory: each open returns a new reader that views the same
 * bytes without copying them.
 */
#include "install/extract_memory.h"

#include <algorithm>
#include <cstring>

namespace gbsetup {
namespace {

class MemoryArchiveReader : public ArchiveReader {
public:
    explicit MemoryArchiveReader(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t size() override { return bytes_.size(); }
    std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override {
        // Besides reporting the end as 0 bytes, this keeps the subtraction below from wrapping.
        // Offset 8 of 10 bytes with length 4 gives 2.
        if (offset >= bytes_.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(length, bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, count);
        return static_cast<std::int64_t>(count);
    }

private:
    ByteView bytes_;
};

}  // namespace

std::unique_ptr<ArchiveReader> MemoryArchiveSource::open(const Text&) {
    return std::make_unique<MemoryArchiveReader>(archive_);
}

}  // namespace gbsetup
