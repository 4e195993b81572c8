// The manual page gbsetup(1), in the man macros of troff, made from the help texts and the table
// of config keys at build time, so that it says what `gbsetup help` says.
#pragma once

#include <string>

namespace gbsetup::packer {

std::string manualPage(const std::string& version);

// `text` for troff: its backslashes and hyphens escaped, characters beyond ASCII named, and a
// line that would start with a control character kept as text.
std::string troffText(const std::string& utf8);

}  // namespace gbsetup::packer
