// msgbox_reader OUT-FILE SECONDS [BUTTON-ID]: waits for a message box of another process,
// writes its title, text and buttons to OUT-FILE (ANSI bytes), then presses the button
// BUTTON-ID (IDOK, 1, unless given: IDYES is 6, IDNO 7).
// Exit code 0 when a box was read and closed, 2 when none appeared in time, 3 when it stayed open.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Found {
    HWND box = nullptr;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param) {
    char cls[64] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (std::string(cls) == "#32770" && pid != GetCurrentProcessId() && IsWindowVisible(hwnd)) {
        reinterpret_cast<Found*>(param)->box = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::string windowText(HWND hwnd) {
    char text[4096] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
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
    const int button = argc == 4 ? std::atoi(argv[3]) : IDOK;
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000;
    Found found;
    // A box of a program under emulation appears long before its text and buttons are set.
    std::string text, buttons;
    for (;;) {
        if (!found.box || !IsWindow(found.box)) {
            found.box = nullptr;
            EnumWindows(findBox, reinterpret_cast<LPARAM>(&found));
        }
        if (found.box) {
            char buffer[4096] = {};
            GetDlgItemTextA(found.box, 0xffff, buffer, sizeof buffer);  // the message text's control
            text = buffer;
            buttons.clear();
            EnumChildWindows(found.box, listButton, reinterpret_cast<LPARAM>(&buttons));
            if (!text.empty() && GetDlgItem(found.box, button)) break;
        }
        if (timedOut(deadline)) return 2;
        Sleep(500);
    }
    const std::string report = "title " + windowText(found.box) + "\n" + "text " + text + "\n" + buttons;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 65;
    std::fwrite(report.data(), 1, report.size(), out);
    std::fclose(out);
    while (IsWindow(found.box)) {
        PostMessageA(found.box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        if (timedOut(deadline)) return 3;
        Sleep(1000);
    }
    return 0;
}
