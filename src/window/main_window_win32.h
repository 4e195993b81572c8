// MainWindow: the installer's one window, its two pages and its event handlers.
#pragma once

#include <windows.h>

#include <optional>

#include "package/text.h"

namespace gbsetup {

// Control ids, for GetDlgItem: the folder panel's five controls are children of the panel.
enum ControlId : int {
    画板版权图片 = 101,
    编辑框显示内容,
    图片框选择目录,
    标签1,
    编辑框路径,
    按钮浏览,
    标签2,
    进度条1,
    按钮接受,
    按钮拒绝,
};

// The steps that the window runs on the program's behalf. The program passes loadPackage,
// proposeTargetFolder, runInstallSequence and createShortcutAndLaunch; tests pass their own.
struct WindowSteps {
    void (*loadSettings)();  // fills programState().settings or ends the program
    Text (*proposeTargetFolder)(const Text& softwareName);
    void (*runInstallSequence)(const Text& targetFolder);
    void (*createShortcutAndLaunch)();  // after a successful installation
};

// Creates MainWindow, centred and hidden, with all its controls, and runs the creation
// handler (own process id, settings, proposed folder, caption, licence text, icon, cover).
// Null if the window could not be created.
HWND createMainWindow(const WindowSteps& steps);

// The window of the last createMainWindow, also after it was destroyed.
HWND mainWindow();

// Takes and dispatches the thread's messages, Esc closing the window, until the quit request.
void runEventLoop();

// Moves or resizes a control within its parent; a width or height of -1 counts as not given.
void moveControl(HWND control, std::optional<int> left, std::optional<int> top, std::optional<int> width,
                 std::optional<int> height);

// The shell's folder dialog, with the program's windows disabled around it. The chosen
// folder's path, or empty when cancelled or when the item has no file-system path.
Text browseForFolder(const Text& title, bool withFiles);

// Sets the window icon, large and small, from ICO bytes; the default icon when unusable.
void setWindowIcon(HWND window, ByteView iconFile);

// Registers the cover canvas's window class and gives its name. The canvas's picture is
// decoded at its first paint and kept.
const char* registerCoverCanvasClass(HINSTANCE instance);
void setCoverPicture(HWND canvas, ByteView bytes);

}  // namespace gbsetup
