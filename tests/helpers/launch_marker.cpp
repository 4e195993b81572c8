// Stand-in for an installed program: writes its command line and current folder, one per
// line, to its own path followed by ".marker", and exits. The marker appears whole (it is
// written under another name and then renamed).
#include <windows.h>

#include <string>

int main() {
    char ownPath[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    const std::string content = std::string(GetCommandLineA()) + "\n" + folder + "\n";
    const std::string marker = std::string(ownPath) + ".marker";
    const std::string partial = marker + ".partial";
    HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileA(partial.c_str(), marker.c_str())) return 1;
    return 0;
}
