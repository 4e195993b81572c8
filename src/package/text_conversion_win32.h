// Texts between a code page and UTF-16: the one converter the stub uses.
#pragma once

#include <string>

#include "package/text.h"

namespace gbsetup {

// The installer's own texts are GBK whatever the system's code page; paths are in the ANSI
// code page (CP_ACP), as every file function of the installer takes them.
inline constexpr unsigned kGbkCodePage = 936;

// Bytes that are no character of the code page become the system's stand-in. False only
// when nothing could be converted.
bool wideFromCodePage(unsigned codePage, const Text& text, std::wstring& wide);

// False when a character has no form in that code page (no best-fit stand-ins) or would
// hold a NUL.
bool codePageFromWide(unsigned codePage, const std::wstring& wide, Text& text);

}  // namespace gbsetup
