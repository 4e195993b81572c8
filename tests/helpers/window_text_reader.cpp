// window_text_reader CLASS CONTROL-ID TEXT SECONDS: waits until the control CONTROL-ID of a
// visible window of class CLASS (of another process) holds TEXT (ANSI bytes) in its text.
// Exit code 0 when it did, 2 when it did not within SECONDS.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) return 64;
    const int controlId = std::atoi(argv[2]);
    const std::string wanted = argv[3];
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(std::atoi(argv[4])) * 1000;
    for (;;) {
        HWND window = FindWindowA(argv[1], nullptr);
        if (window && IsWindowVisible(window)) {
            if (HWND control = GetDlgItem(window, controlId)) {
                // WM_GETTEXT is carried across processes; the length first, the text then.
                const LRESULT length = SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
                std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
                SendMessageA(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
                if (std::string(text.data()).find(wanted) != std::string::npos) return 0;
            }
        }
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) return 2;
        Sleep(250);
    }
}
