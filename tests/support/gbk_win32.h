// Test support: UTF-8 literals in Windows tests, GBK bytes (code page 936) in the values under test.
#pragma once

#include <windows.h>

#include <string>

namespace gbsetup::testing {

inline std::string gbk(const std::string& utf8) {
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
    const int length = WideCharToMultiByte(936, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(936, 0, wide.data(), wideLength, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace gbsetup::testing
