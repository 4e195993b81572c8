// The file operations of the install sequence, through the ANSI functions.
#pragma once

#include "package/text.h"

namespace gbsetup {

// Creates or truncates the file (no sharing, missing folders not created) and writes the
// bytes in one write. 1 on success; 0 for an empty path, an unopenable file or a failed
// or short write, which leaves what was written on disk.
int writeBytesToFile(const Text& path, ByteView bytes);

// True when the path names an existing file (not a folder).
bool isExistingFile(const Text& path);

}  // namespace gbsetup
