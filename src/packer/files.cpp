/*
 * Holds the parts of file handling that need no platform call. The platform files supply a read
 * function, and readOpenFile drives it until the end of the file while enforcing the size limit.
 */
#include "packer/files.h"

#include <algorithm>
#include <filesystem>

namespace gbsetup::packer {

void PendingFile::adopt(const std::string& path) {
    // Without this test the adopted file itself would be removed.
    if (path == path_) return;
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(path_), ignored);
    path_ = path;
}

std::string fileTooLarge(const std::string& path, std::uint64_t maxBytes) {
    // 3145728 is shown as "3 MiB", 1500000 as "1500000 bytes".
    const std::string limit =
        maxBytes % (1u << 20) == 0 ? std::to_string(maxBytes >> 20) + " MiB" : std::to_string(maxBytes) + " bytes";
    return path + ": is larger than " + limit + ", the most the packer takes here";
}

bool readOpenFile(const ReadSome& read, std::uint64_t expectedSize, std::uint64_t maxBytes, const std::string& path,
                  ByteBuffer& bytes, std::string& error) {
    if (expectedSize > maxBytes) {
        error = fileTooLarge(path, maxBytes);
        return false;
    }
    // One byte more than expected shows a file that grew; it may grow up to the limit.
    ByteBuffer buffer(static_cast<std::size_t>(expectedSize) + 1);
    std::size_t done = 0;
    for (;;) {
        // A full buffer means the file outgrew its expected size. Since done is at most maxBytes
        // when the buffer is resized, the new size exceeds done and read is never asked for 0
        // bytes, which would look like the end.
        if (done == buffer.size()) {
            if (done > maxBytes) {
                error = fileTooLarge(path, maxBytes);
                return false;
            }
            buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes + 1, done + (1u << 20))));
        }
        std::string why;
        const std::int64_t n = read(buffer.data() + done, buffer.size() - done, why);
        if (n < 0) {
            error = path + ": cannot read: " + why;
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    buffer.resize(done);
    bytes = std::move(buffer);
    return true;
}

}  // namespace gbsetup::packer
