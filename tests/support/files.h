// Test support: whole files read and written, and the source tree the tests run from.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace gbsetup::testing {

// The file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes to the file, making its folders first.
inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The source tree (GBSETUP_SOURCE_DIR, which ctest sets); empty when it is not set.
inline std::filesystem::path sourceFolder() {
    const char* folder = std::getenv("GBSETUP_SOURCE_DIR");
    return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

}  // namespace gbsetup::testing
