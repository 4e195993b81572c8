/*
 * Serves positioned reads from the byte view: a read past its end is cut short, and one starting
 * there gives 0.
 */
#include "archive/extract_memory.h"

#include <algorithm>
#include <cstring>

namespace gbsetup {

std::int64_t MemoryArchiveReader::readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(length, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, count);
    return static_cast<std::int64_t>(count);
}

}  // namespace gbsetup
