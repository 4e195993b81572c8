// Gives an installer the package's icon: the stub's first icon group (the one Explorer
// shows) is replaced in a rebuilt resource section.
#pragma once

#include <string>

#include "package/text.h"

namespace gbsetup::packer {

// `exe` is an unsigned PE image with nothing appended whose resource section is followed
// by nothing but a relocation section; `ico` an icon file. False, with the reason, otherwise.
bool replaceExeIcon(const ByteBuffer& exe, ByteView ico, ByteBuffer& out, std::string& error);

}  // namespace gbsetup::packer
