// msgbox_reader OUT-FILE SECONDS: waits for a message box of another process, writes its
// title, text and buttons to OUT-FILE (ANSI bytes), then presses its OK button.
// Exit code 0 when a box was found, 2 on time-out.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 64;
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2])) * 1000;
    Found found;
    while (!found.box) {
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&found));
        if (found.box) break;
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) return 2;
        Sleep(200);
    }
    Sleep(500);  // let the box finish laying out its controls
    std::string report = "title " + windowText(found.box) + "\n";
    char text[4096] = {};
    GetDlgItemTextA(found.box, 0xffff, text, sizeof text);  // the message text's control
    report += "text " + std::string(text) + "\n";
    EnumChildWindows(found.box, listButton, reinterpret_cast<LPARAM>(&report));
    FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 65;
    std::fwrite(report.data(), 1, report.size(), out);
    std::fclose(out);
    PostMessageA(found.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
}
