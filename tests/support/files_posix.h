// Test support: file times set on POSIX systems.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

namespace gbsetup::testing {

// Sets the file's access and modification times to `unixSeconds`.
inline void setModified(const std::filesystem::path& path, std::int64_t unixSeconds) {
    const struct timespec times[2] = {{static_cast<time_t>(unixSeconds), 0}, {static_cast<time_t>(unixSeconds), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace gbsetup::testing
