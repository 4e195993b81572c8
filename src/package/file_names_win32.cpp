/*
 * Expands a path through GetLongPathNameA into a fixed buffer.
 */
#include "package/file_names_win32.h"

#include <windows.h>

namespace gbsetup {

Text longPathOf(const Text& path) {
    char longPath[MAX_PATH] = {};
    const DWORD n = GetLongPathNameA(path.c_str(), longPath, MAX_PATH);
    // A too small buffer returns the size needed, not 0.
    if (n == 0 || n >= MAX_PATH) return Text();
    return Text(longPath, n);
}

}  // namespace gbsetup
