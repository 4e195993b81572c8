// The rules for names and paths that come from a package (ZIP member names, the shortcut's
// name and target, the program to run), shared by the installer and the packer, and the
// way member names become Windows destination paths. The package's names are GBK: a lead
// byte 0x81..0xFE starts a two-byte character whose second byte may be 0x5C ("\") without
// being a separator. Paths on the system are in its ANSI code page, so the functions that look
// at them take that code page's lead bytes (systemLeadBytes() unless given).
#pragma once

#include <cstddef>

#include "package/lead_bytes.h"
#include "package/text.h"

namespace gbsetup {

// The longest destination path CreateFileA accepts, in bytes.
constexpr std::size_t kMaxPathBytes = 259;

// Why a name or path cannot be used as it stands.
enum class NameProblem {
    None,
    Empty,               // the whole name or path is empty
    InvalidGbk,          // not a sequence of characters of the code page (GBK for the package's names)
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
NameCheck checkComponent(const Text& component, const LeadBytes& rules = kGbkLeadBytes);

// A path relative to a folder that stays inside it: "\" or "/" separators, no drive, no
// leading separator, and every component acceptable (so no "." or ".." either).
NameCheck checkRelativePath(const Text& path, const LeadBytes& rules = kGbkLeadBytes);

// The components between separators ("\" and "/", or "/" alone), GBK characters kept whole.
TextList splitPathComponents(const Text& path, bool backslashSeparates);

// True when the last character of path is a backslash (a trail byte 0x5C does not count).
bool endsWithBackslash(const Text& path, const LeadBytes& rules = systemLeadBytes());

// A folder whose first character is "/" or "\" or whose second is ":".
bool isAbsoluteFolder(const Text& folder);

// The folder (in `rules`), a backslash unless it ends with one, and the name with every "/"
// made "\".
Text memberDestinationPath(const Text& folder, const Text& memberName, const LeadBytes& rules = systemLeadBytes());

// The member name without the "." components and the empty ones between doubled separators
// that other archivers write ("./a.txt" is "a.txt", "a//b.txt" is "a/b.txt"), as Windows reads
// it. A name that starts with a separator is left as it is, to be refused; one trailing
// separator (a folder member such as "dir/") stays.
Text normalizedMemberName(const Text& memberName);

// True when the member name, read the way Windows reads a relative path, names a place
// inside the destination folder: a relative path whose components are all acceptable, one
// trailing separator allowed (a folder member such as "dir/"). Takes a normalized name.
bool isSafeMemberName(const Text& memberName);

// The path up to and excluding its last backslash; empty when it holds none.
Text parentFolder(const Text& path, const LeadBytes& rules = systemLeadBytes());

// The part of the path after its last backslash; the whole path when it holds none.
Text fileNamePart(const Text& path, const LeadBytes& rules = systemLeadBytes());

// Windows paths compare without regard to ASCII letter case; trail bytes that look like
// letters are compared exactly. Two paths are the same when their keys are equal.
Text pathCompareKey(const Text& path, const LeadBytes& rules = systemLeadBytes());
bool samePath(const Text& a, const Text& b, const LeadBytes& rules = systemLeadBytes());

}  // namespace gbsetup
