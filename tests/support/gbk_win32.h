// Test support: UTF-8 literals in Windows tests, GBK bytes in the values under test.
#pragma once

#include <windows.h>

#include <string>

#include "package/text_conversion_win32.h"

namespace gbsetup::testing {

// Empty when a character has no GBK form.
inline std::string gbk(const std::string& utf8) {
    std::wstring wide;
    std::string bytes;
    return wideFromCodePage(CP_UTF8, utf8, wide) && codePageFromWide(kGbkCodePage, wide, bytes) ? bytes : std::string();
}

}  // namespace gbsetup::testing
