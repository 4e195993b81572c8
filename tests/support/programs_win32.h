// Test support: the test helper programs (tests/helpers) and this test program's own file.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace gbsetup::testing {

// A helper program from GBSETUP_HELPER_DIR (a Linux path, reached through drive Z:).
inline std::string helperProgram(const std::string& name) {
    const char* dir = std::getenv("GBSETUP_HELPER_DIR");
    std::string path = std::string("Z:") + (dir ? dir : "") + "/" + name;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// This test program's folder, with a trailing backslash.
inline std::string ownFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full = path;
    return full.substr(0, full.rfind('\\') + 1);
}

// This test program's file name, without its folder.
inline std::string ownFileName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::string full = path;
    return full.substr(full.rfind('\\') + 1);
}

}  // namespace gbsetup::testing
