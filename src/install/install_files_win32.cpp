#include "install/install_files_win32.h"

#include <windows.h>

#include <limits>

#include "install/install_handle_win32.h"

namespace gbsetup {

int writeBytesToFile(const Text& path, ByteView bytes) {
    if (textEquals(path, Text())) return 0;
    const OwnedHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isValid()) return 0;
    if (bytes.empty()) return 1;
    if (bytes.size() > std::numeric_limits<DWORD>::max()) return 0;
    const DWORD size = static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), size, &written, nullptr) || written != size) return 0;
    return 1;
}

bool isExistingFile(const Text& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace gbsetup
