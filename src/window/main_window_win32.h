// MainWindow: the installer's one window, its two pages and its event handlers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "install/install_window.h"
#include "package/package.h"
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

// What the window asks of the program that made it. The program implements it and keeps it
// alive as long as the window; tests pass their own.
class WindowOwner {
public:
    virtual ~WindowOwner() = default;
    // The installer's settings, asked once by the creation handler with the window's process
    // id; where there are none, the owner ends the program instead.
    virtual const InstallerSettings& loadSettings(std::uint32_t ownProcessId) = 0;
    virtual Text proposeTargetFolder(const Text& softwareName) = 0;
    // The install click's installation, which logs into the window; true when it succeeded.
    // When the window is closed meanwhile, the owner ends the program.
    virtual bool runInstallSequence(const Text& targetFolder, InstallWindow& window) = 0;
    // After a successful installation: shortcut and launch; then the owner ends the program.
    virtual void createShortcutAndLaunch(InstallWindow& window) = 0;
    // The refuse button.
    virtual void endProgram() = 0;
    // The address a click on the cover opens; empty: nothing opens.
    virtual Text coverLink() = 0;
};

// Creates MainWindow, centred and hidden, with all its controls, and runs the creation
// handler (own process id, settings, proposed folder, caption, licence text, icon, cover).
// The window keeps the owner in its window data. Null if the window could not be created.
HWND createMainWindow(WindowOwner& owner);

// Destroys the window, if still there, then frees what it made (icons, font, common
// controls); the program's end calls it before OLE is released.
void releaseMainWindow();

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
