/*
 * Converts names and error texts between UTF-8 and UTF-16, and tells whether a reparse point
 * stands for another name. A failed conversion in utf16Of or utf8Of comes back as an empty string,
 * so a caller can't tell it from empty input. The two isNameSurrogate overloads answer true when
 * the tag cannot be read.
 */
#include "packer/windows_text_win32.h"

#include <filesystem>

#include "package/owned_handle_win32.h"
#include "package/text_conversion_win32.h"

namespace gbsetup::packer {

std::wstring widePath(const std::string& utf8) { return std::filesystem::u8path(utf8).native(); }

std::wstring utf16Of(const std::string& utf8) {
    std::wstring wide;
    return wideFromCodePage(CP_UTF8, utf8, wide, InvalidBytes::Refuse) ? wide : std::wstring();
}

std::string utf8Of(const wchar_t* utf16, std::size_t length) {
    std::string utf8;
    return codePageFromWide(CP_UTF8, std::wstring(utf16, length), utf8) ? utf8 : std::string();
}

bool isNameSurrogate(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    // The find data hold a reparse tag in dwReserved0 only for a reparse point, and that is not
    // tested here: ask only about paths known to be one.
    if (!OwnedFind(FindFirstFileW(path.c_str(), &found)).isValid()) return true;
    return IsReparseTagNameSurrogate(found.dwReserved0);
}

bool isNameSurrogate(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag)) return true;
    return IsReparseTagNameSurrogate(tag.ReparseTag);
}

std::string systemMessage(DWORD code) {
    LocalMemory<wchar_t*> text;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(text.out()), 0, nullptr);
    std::string message = utf8Of(text.get(), n);
    while (!message.empty() && std::string(" .\r\n").find(message.back()) != std::string::npos) message.pop_back();
    // "Access is denied.\r\n" has become "Access is denied" here; a code without text, say 12345,
    // gives "error 12345".
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace gbsetup::packer
