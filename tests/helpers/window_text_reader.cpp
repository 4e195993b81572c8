// window_text_reader CLASS CONTROL-ID TEXT SECONDS: waits until the control CONTROL-ID (a child
// or a deeper descendant) of a visible window of class CLASS (of another process) holds TEXT
// (ANSI bytes) in its text, and prints the control's whole text on a line "text: ...".
// Exit code 0 when it did, 2 when it did not within SECONDS.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Search {
    int controlId;
    HWND found;
};

BOOL CALLBACK matchId(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    if (GetDlgCtrlID(child) != search->controlId) return TRUE;
    search->found = child;
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 64;
    const int controlId = std::atoi(argv[2]);
    const std::string wanted = argv[3];
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[4])) * 1000;
    std::string last;
    bool held = false;
    while (!held) {
        HWND window = FindWindowA(argv[1], nullptr);
        if (window && IsWindowVisible(window)) {
            Search search{controlId, nullptr};
            EnumChildWindows(window, matchId, reinterpret_cast<LPARAM>(&search));  // every descendant
            if (HWND control = search.found) {
                // WM_GETTEXT is carried across processes; the length first, the text then.
                const LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
                std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
                SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
                last = text.data();
                held = last.find(wanted) != std::string::npos;
            }
        }
        if (!held && static_cast<LONG>(GetTickCount() - deadline) > 0) break;
        if (!held) Sleep(250);
    }
    std::printf("text: %s\n", last.c_str());
    return held ? 0 : 2;
}
