// Stand-in for an installed program or a browser: writes its command line, its current
// folder and its parent process ("parent ID NAME"), one per line, to its own path followed
// by ".marker", and exits. The marker appears whole (it is written under another name and
// then renamed).
#include <windows.h>
#include <tlhelp32.h>

#include <string>

namespace {

// The process that started this one, as "ID NAME"; the name is empty once it has ended.
std::string parentProcess() {
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    std::string name;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return "0 ";
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    }
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (parent != 0 && entry.th32ProcessID == parent) name = entry.szExeFile;
    }
    CloseHandle(snapshot);
    return std::to_string(parent) + " " + name;
}

}  // namespace

int main() {
    char ownPath[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    const std::string content =
        std::string(GetCommandLineA()) + "\n" + folder + "\n" + "parent " + parentProcess() + "\n";
    const std::string marker = std::string(ownPath) + ".marker";
    const std::string partial = marker + ".partial";
    HANDLE file =
        CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || !MoveFileA(partial.c_str(), marker.c_str())) return 1;
    return 0;
}
