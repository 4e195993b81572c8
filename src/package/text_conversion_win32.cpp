/*
 * Converts in two passes: the first call measures, the second fills a string of that size. Lengths
 * are passed explicitly, so no terminator is counted or written. Output is cleared first, and
 * empty input succeeds with empty output.
 */
#include "package/text_conversion_win32.h"

#include <windows.h>

namespace gbsetup {

bool wideFromCodePage(unsigned codePage, const Text& text, std::wstring& wide, InvalidBytes invalid) {
    wide.clear();
    if (text.empty()) return true;
    const int size = static_cast<int>(text.size());
    const DWORD flags = invalid == InvalidBytes::Refuse ? MB_ERR_INVALID_CHARS : 0;
    const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
    // With Refuse, an invalid byte already makes the measuring call return 0.
    if (length <= 0) return false;
    wide.assign(static_cast<std::size_t>(length), L'\0');
    return MultiByteToWideChar(codePage, flags, text.data(), size, &wide[0], length) == length;
}

bool codePageFromWide(unsigned codePage, const std::wstring& wide, Text& text) {
    text.clear();
    if (wide.empty()) return true;
    const int size = static_cast<int>(wide.size());
    // UTF-8 takes neither flag nor the question whether a stand-in was used.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lost = FALSE;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, utf8 ? nullptr : &lost);
    // A character without a form in the code page sets lost, even though a length is returned.
    if (length <= 0 || lost) return false;
    text.assign(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), size, &text[0], length, nullptr, utf8 ? nullptr : &lost);
    // An embedded NUL in the wide string converts without error, but Text must not hold one.
    return !lost && text.find('\0') == Text::npos;
}

}  // namespace gbsetup
