// From ZIP member names to Windows destination paths. Names and paths are GBK bytes: a
// lead byte 0x81..0xFE starts a two-byte character whose second byte may be 0x5C ("\")
// without being a separator.
#pragma once

#include <cstddef>

#include "package/text.h"

namespace gbsetup {

// The longest destination path CreateFileA accepts, in bytes.
constexpr std::size_t kMaxPathBytes = 259;

inline bool isGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// True when the last character of path is a backslash (a trail byte 0x5C does not count).
bool endsWithBackslash(const Text& path);

// A folder whose first character is "/" or "\" or whose second is ":".
bool isAbsoluteFolder(const Text& folder);

// The folder, a backslash unless it ends with one, and the name with every "/" made "\".
Text memberDestinationPath(const Text& folder, const Text& memberName);

// True when the name, read the way Windows reads a relative path, names a place inside the
// destination folder: valid GBK; components separated by "/" or "\" (one trailing separator
// allowed), none empty, ending in "." or a blank, holding a control character or one of
// : < > " | ? *, nor a device name such as CON or COM1.TXT.
bool isSafeMemberName(const Text& memberName);

// True when the name is one file name that isSafeMemberName allows, with no separator in it.
bool isSafeFileName(const Text& name);

// The path up to and excluding its last backslash; empty when it holds none.
Text parentFolder(const Text& path);

}  // namespace gbsetup
