// UTF-8 and UTF-16 in the Windows build (the packer works in UTF-8, Windows in UTF-16), and
// the file-system facts its platform files share.
#pragma once

#include <windows.h>

#include <string>

namespace gbsetup::packer {

std::wstring widePath(const std::string& utf8);
std::wstring utf16Of(const std::string& utf8);  // empty when `utf8` is not valid UTF-8
std::string utf8Of(const wchar_t* utf16, std::size_t length);
// A reparse point that stands for another name (a symbolic link or a junction), or one that
// cannot be read; other reparse points (cloud placeholders, deduplicated files) hold their data.
bool isNameSurrogate(const std::wstring& path);
// The same for a reparse point opened as it is (FILE_FLAG_OPEN_REPARSE_POINT).
bool isNameSurrogate(HANDLE file);
// The system's text for an error code, in UTF-8.
std::string systemMessage(DWORD code);

}  // namespace gbsetup::packer
