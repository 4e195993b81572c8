// What the system knows about a path's names.
#pragma once

#include "package/text.h"

namespace gbsetup {

// The path with every short (8.3) name in it made long, in the ANSI code page; empty when the
// system cannot tell (a missing path, a name that does not fit).
Text longPathOf(const Text& path);

}  // namespace gbsetup
