// Test support: handles left open.
#pragma once

#include <windows.h>

namespace gbsetup::testing {

// The value the next new handle gets. Freed handle slots are used again, lowest first, so
// an operation that leaves a handle open changes it. (Wine does not count handles.)
inline HANDLE nextHandleValue() {
    const HANDLE probe = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(probe);
    return probe;
}

}  // namespace gbsetup::testing
