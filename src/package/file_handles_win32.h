// Questions and changes made through an open handle, never by name, so that what was checked
// is what is changed.
#pragma once

#include <windows.h>

namespace gbsetup {

// Opening a path itself, never what a link or junction at its last level points to.
constexpr DWORD kOpenTheLinkItself = FILE_FLAG_OPEN_REPARSE_POINT;

struct HandleFacts {
    bool isFolder = false;
    bool isLink = false;  // a symbolic link or junction (a name surrogate)
    DWORD attributes = 0;
    DWORD links = 0;  // the number of hard links
};

// False when the handle cannot be asked.
bool factsOf(HANDLE handle, HandleFacts& facts);

// The handle needs FILE_WRITE_ATTRIBUTES.
bool setAttributes(HANDLE handle, DWORD attributes);

// Removes the name when the last handle to it closes; the handle needs DELETE access.
bool markForDeletion(HANDLE handle);

}  // namespace gbsetup
