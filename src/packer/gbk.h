// Conversion between the packer's UTF-8 (config, terminal, file names) and the GBK bytes
// that the installer reads.
#pragma once

#include <string>

namespace gbsetup::packer {

// False when `utf8` is not valid UTF-8 or holds a character GBK cannot hold; `error`
// then quotes the offending character.
bool utf8ToGbk(const std::string& utf8, std::string& gbk, std::string& error);

// GBK bytes as UTF-8 for display; bytes that are not GBK become \xNN.
std::string gbkToUtf8(const std::string& gbk);

}  // namespace gbsetup::packer
