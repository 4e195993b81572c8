// installer_window PROGRAM-NAME log|path OUT-FILE, or installer_window PROGRAM-NAME close:
// finds the visible top-level window owned by a process started from PROGRAM-NAME (a file
// name, compared without letter case). "log" writes the text of its multi-line edit box (the
// install log), "path" that of its single-line edit box (the target folder) to OUT-FILE as
// ANSI bytes; "close" asks the window to close, as its close box does. Exit code 0 when the
// window was found, 2 if not.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Search {
    std::string program;
    bool multiLine = true;
    HWND window = nullptr;
    HWND edit = nullptr;
};

std::string imageName(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return {};
    char path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    const BOOL ok = QueryFullProcessImageNameA(process, 0, path, &size);
    CloseHandle(process);
    if (!ok) return {};
    const std::string full(path, size);
    return full.substr(full.find_last_of('\\') + 1);
}

BOOL CALLBACK findEdit(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    const bool multiLine = (GetWindowLongA(child, GWL_STYLE) & ES_MULTILINE) != 0;
    if (lstrcmpiA(cls, "Edit") == 0 && multiLine == search->multiLine) {
        search->edit = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK findWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (IsWindowVisible(window) && lstrcmpiA(imageName(processId).c_str(), search->program.c_str()) == 0) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (!((argc == 4 && (mode == "log" || mode == "path")) || (argc == 3 && mode == "close"))) return 1;
    Search search{argv[1], mode == "log"};
    EnumWindows(findWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.window) return 2;
    if (mode == "close") {
        PostMessageA(search.window, WM_CLOSE, 0, 0);
        return 0;
    }
    EnumChildWindows(search.window, findEdit, reinterpret_cast<LPARAM>(&search));
    if (!search.edit) return 2;
    const LRESULT length = SendMessageA(search.edit, WM_GETTEXTLENGTH, 0, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got = SendMessageA(search.edit, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    std::fwrite(text.data(), 1, static_cast<std::size_t>(got), out);
    std::fclose(out);
    return 0;
}
