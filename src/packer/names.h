// What the installer can use as a software name, a relative path or a member name: the
// installer's own rules (archive/zip_names.h) in the packer's words. All checks take GBK
// bytes and return an empty string when the value is fine, or the reason it is refused.
#pragma once

#include <string>

#include "archive/zip_names.h"

namespace gbsetup::packer {

// The default install folder; member names must fit under it within the path limit.
inline constexpr const char* kDefaultInstallFolder = "C:\\Program Files (x86)\\";

// The software name becomes a folder name, a registry lookup and a shortcut name.
std::string softwareNameProblem(const std::string& gbk);

// A path relative to the install folder (shortcut target, the program in run-after-install):
// "\" or "/" separators, no drive, no leading separator, no "." or ".." components.
std::string relativePathProblem(const std::string& gbk);

// One component of a file or folder name as Windows would create it.
std::string componentProblem(const std::string& gbk);

// A member name of the installer's archive: "/" separators, every component acceptable,
// short enough to install under the default folder.
std::string memberNameProblem(const std::string& gbk);

// A process name in the list to end (the list is joined with ",").
std::string processNameProblem(const std::string& gbk);

// Any text: no NUL byte.
std::string textProblem(const std::string& gbk);

}  // namespace gbsetup::packer
