// The rules for names and paths that come from a package (ZIP member names, the shortcut's
// name and target, the program to run), shared by the installer and the packer, and the
// way member names become Windows destination paths. Names and paths are GBK bytes: a lead
// byte 0x81..0xFE starts a two-byte character whose second byte may be 0x5C ("\") without
// being a separator.
#pragma once

#include <cstddef>

#include "package/text.h"

namespace gbsetup {

// The longest destination path CreateFileA accepts, in bytes.
constexpr std::size_t kMaxPathBytes = 259;

inline bool isGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// Why a name or path cannot be used as it stands.
enum class NameProblem {
    None,
    Empty,               // the whole name or path is empty
    InvalidGbk,          // not a sequence of GBK characters
    EmptyComponent,      // a leading, doubled or trailing separator
    DotComponent,        // "." or ".."
    ControlCharacter,    // 0x00..0x1F or 0x7F
    ForbiddenCharacter,  // one of \ / : * ? " < > |
    EndsInDotOrBlank,
    DeviceName,  // CON, PRN, AUX, NUL, COM1..9, LPT1..9, CONIN$, CONOUT$, also with an extension
    Drive,       // a second byte ":", as in C:
    LeadingSeparator,
};

struct NameCheck {
    NameProblem problem = NameProblem::None;
    Text part;  // the component, or the single character, that has the problem
};

// One file or folder name as Windows would create it, without any separator.
NameCheck checkComponent(const Text& component);

// A path relative to a folder that stays inside it: "\" or "/" separators, no drive, no
// leading separator, and every component acceptable (so no "." or ".." either).
NameCheck checkRelativePath(const Text& path);

// The components between separators ("\" and "/", or "/" alone), GBK characters kept whole.
TextList splitPathComponents(const Text& path, bool backslashSeparates);

// True when the last character of path is a backslash (a trail byte 0x5C does not count).
bool endsWithBackslash(const Text& path);

// A folder whose first character is "/" or "\" or whose second is ":".
bool isAbsoluteFolder(const Text& folder);

// The folder, a backslash unless it ends with one, and the name with every "/" made "\".
Text memberDestinationPath(const Text& folder, const Text& memberName);

// True when the member name, read the way Windows reads a relative path, names a place
// inside the destination folder: a relative path whose components are all acceptable, one
// trailing separator allowed (a folder member such as "dir/").
bool isSafeMemberName(const Text& memberName);

// The path up to and excluding its last backslash; empty when it holds none.
Text parentFolder(const Text& path);

// The part of the path after its last backslash; the whole path when it holds none.
Text fileNamePart(const Text& path);

// Windows paths compare without regard to ASCII letter case; GBK trail bytes that look like
// letters are compared exactly. Two paths are the same when their keys are equal.
Text pathCompareKey(const Text& path);
bool samePath(const Text& a, const Text& b);

}  // namespace gbsetup
