// msgbox_reader OUT-FILE SECONDS [BUTTON-ID]: waits for a message box of another process,
// writes its title, text and buttons to OUT-FILE (ANSI bytes), then presses the button
// BUTTON-ID (IDOK, 1, unless given: IDYES is 6, IDNO 7).
// Exit code 0 when a box was read and closed, 2 when none appeared in time, 3 when it stayed open.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string windowText(HWND hwnd) {
    char text[4096] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// A message box of another process whose text and the wanted button are there: a box of a
// program under emulation appears long before its text and buttons are set.
struct Search {
    int button;
    HWND box;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // The message text's control is read from the system's copy of its text, so the box's
    // busy or emulated thread need not answer a message.
    if (std::string(cls) == "#32770" && pid != GetCurrentProcessId() && IsWindowVisible(hwnd) &&
        !windowText(GetDlgItem(hwnd, 0xffff)).empty() && GetDlgItem(hwnd, search->button)) {
        search->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK listButton(HWND child, LPARAM param) {
    char cls[64] = {};
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Button") == 0) {
        auto* out = reinterpret_cast<std::string*>(param);
        *out += "button " + std::to_string(GetDlgCtrlID(child)) + "\n";
    }
    return TRUE;
}

bool timedOut(DWORD deadline) { return static_cast<LONG>(GetTickCount() - deadline) > 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 64;
    Search search{argc == 4 ? std::atoi(argv[3]) : IDOK, nullptr};
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000;
    for (;;) {
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        if (search.box) break;
        if (timedOut(deadline)) return 2;
        Sleep(500);
    }
    const HWND box = search.box;
    std::string buttons;
    EnumChildWindows(box, listButton, reinterpret_cast<LPARAM>(&buttons));
    const std::string text = windowText(GetDlgItem(box, 0xffff));
    const std::string report = "title " + windowText(box) + "\n" + "text " + text + "\n" + buttons;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 65;
    std::fwrite(report.data(), 1, report.size(), out);
    std::fclose(out);
    while (IsWindow(box)) {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(search.button, BN_CLICKED), 0);
        if (timedOut(deadline)) return 3;
        Sleep(1000);
    }
    return 0;
}
