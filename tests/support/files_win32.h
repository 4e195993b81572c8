// Test support: files named in the ANSI code page (GBK under code page 936), as the installer
// names them. std::filesystem takes narrow paths in another encoding, so these use the A calls.
#pragma once

#include <windows.h>

#include <string>

namespace gbsetup::testing {

// The file's bytes, read while others may hold it open; "<missing>" when it cannot be opened.
inline std::string readWholeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    CloseHandle(file);
    return content;
}

// Creates or truncates the file and writes the bytes; false on any failure.
inline bool writeWholeFile(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool wrote =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return wrote;
}

inline bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits up to `milliseconds` for a file that another program writes; true when it is there.
inline bool waitForFile(const std::string& path, int milliseconds = 20000) {
    for (int waited = 0; waited < milliseconds && !exists(path); waited += 50) Sleep(50);
    return exists(path);
}

// Deletes a file or an empty folder, trying for up to 5 seconds while a program that has just
// ended still holds it.
inline void removeWhenReleased(const std::string& path) {
    for (int i = 0; i < 100 && exists(path) && !DeleteFileA(path.c_str()) && !RemoveDirectoryA(path.c_str()); ++i)
        Sleep(50);
}

}  // namespace gbsetup::testing
