// Conversion between the packer's UTF-8 (config, terminal, file names) and the GBK bytes
// that the installer reads. Linux and Windows builds accept the same characters: those of
// Windows code page 936 that glibc's GBK table holds too, which leaves out the private-use
// characters (U+E000 to U+F8FF) that only code page 936 maps.
#pragma once

#include <cstddef>
#include <string>

namespace gbsetup::packer {

// False when `utf8` is not valid UTF-8 or holds a character GBK cannot hold; `error`
// then quotes the offending character.
bool utf8ToGbk(const std::string& utf8, std::string& gbk, std::string& error);

// GBK bytes as UTF-8 for display; bytes that are not GBK become \xNN.
std::string gbkToUtf8(const std::string& gbk);

// UTF-8 text made safe for a terminal: control characters (C0, DEL, C1) and bytes that are
// not UTF-8 become \xNN, so that no escape sequence in a name or a text reaches the terminal.
std::string escapeControls(const std::string& utf8);

// The key under which Windows takes two file names (GBK) for the same: the letters of every
// case pair that GBK holds (Latin, Greek, Cyrillic, full-width Latin, Roman numerals) in
// upper case. Double-byte characters are stepped over whole, so a trail byte that looks like
// a letter stays as it is.
std::string windowsNameKey(const std::string& gbk);

bool isPrivateUseCharacter(char32_t character);

// The platform's own GBK table (iconv on Linux, code page 936 on Windows), used by the two
// functions above.
// Converts valid UTF-8 up to the first character the table lacks; returns how many bytes of
// `utf8` it converted.
std::size_t platformUtf8ToGbk(const std::string& utf8, std::string& gbk);
// The character of one GBK code of one or two bytes; false when the table has none.
bool platformGbkCharacter(const char* code, std::size_t length, char32_t& character);

}  // namespace gbsetup::packer
