// UTF-8 and UTF-16 in the Windows build: the packer works in UTF-8, Windows in UTF-16.
#pragma once

#include <windows.h>

#include <string>

namespace gbsetup::packer {

std::wstring widePath(const std::string& utf8);
std::string utf8Of(const wchar_t* utf16, std::size_t length);
// The system's text for an error code, in UTF-8.
std::string systemMessage(DWORD code);

}  // namespace gbsetup::packer
