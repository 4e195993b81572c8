// Texts between a code page and UTF-16: the one converter the stub uses.
#pragma once

#include <string>

#include "package/text.h"

namespace gbsetup {

// The installer's own texts are GBK whatever the system's code page; paths are in the ANSI
// code page (CP_ACP), as every file function of the installer takes them.
inline constexpr unsigned kGbkCodePage = 936;

// What becomes of bytes that are no character of the code page.
enum class InvalidBytes {
    StandIn,  // the system's stand-in character
    Refuse,   // the conversion fails
};

// False when nothing could be converted, or, when refused, a byte is no character.
bool wideFromCodePage(unsigned codePage, const Text& text, std::wstring& wide,
                      InvalidBytes invalid = InvalidBytes::StandIn);

// False when a character has no form in that code page (no best-fit stand-ins) or would
// hold a NUL.
bool codePageFromWide(unsigned codePage, const std::wstring& wide, Text& text);

}  // namespace gbsetup
