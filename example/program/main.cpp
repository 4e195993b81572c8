// The example's installed program: one message box that says it runs, showing its
// command line so that the installer's arguments can be seen.
#include <windows.h>

#include <cstdio>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    char text[1024];
    std::snprintf(text, sizeof text, "示例程序已经安装好，正在运行。\r\n\r\n命令行参数：%s",
                  *commandLine ? commandLine : "（无）");
    MessageBoxA(nullptr, text, "示例程序", MB_OK | MB_ICONINFORMATION);
    return 0;
}
