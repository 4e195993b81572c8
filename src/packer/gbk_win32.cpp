#include <windows.h>

#include "package/text_conversion_win32.h"
#include "packer/gbk.h"
#include "packer/windows_text_win32.h"

namespace gbsetup::packer {
namespace {

// Appends the GBK bytes of `count` UTF-16 units; false when a character has none (no best
// fit, no default character).
bool appendGbk(const wchar_t* wide, std::size_t count, std::string& gbk) {
    std::string bytes;
    if (!codePageFromWide(kGbkCodePage, std::wstring(wide, count), bytes)) return false;
    gbk += bytes;
    return true;
}

}  // namespace

std::size_t platformUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    const std::wstring wide = utf16Of(utf8);
    if (appendGbk(wide.data(), wide.size(), gbk)) return utf8.size();
    // Find the first character the code page lacks, one character at a time.
    gbk.clear();
    std::size_t converted = 0;
    for (std::size_t i = 0; i < wide.size();) {
        const bool pair = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size();
        const std::size_t units = pair ? 2 : 1;
        if (!appendGbk(wide.data() + i, units, gbk)) break;
        converted += pair ? 4 : wide[i] < 0x80 ? 1 : wide[i] < 0x800 ? 2 : 3;
        i += units;
    }
    return converted;
}

bool platformGbkCharacter(const char* code, std::size_t length, char32_t& character) {
    std::wstring wide;
    if (!wideFromCodePage(kGbkCodePage, std::string(code, length), wide, InvalidBytes::Refuse) || wide.size() != 1) {
        return false;
    }
    character = wide[0];
    return true;
}

}  // namespace gbsetup::packer
