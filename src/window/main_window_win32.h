// MainWindow: the installer's one window, its two pages and its event handlers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "install/install_window.h"
#include "package/owned_handle_win32.h"
#include "package/package.h"
#include "package/text.h"
#include "window/cover_canvas_win32.h"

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
    // The installer's settings, read before the window was made, asked once by the creation
    // handler with the window's process id.
    virtual const InstallerSettings& loadSettings(std::uint32_t ownProcessId) = 0;
    virtual Text proposeTargetFolder(const Text& softwareName) = 0;
    // The install click's installation, which logs into the window; true when it succeeded.
    // False also when the window was closed meanwhile.
    virtual bool runInstallSequence(const Text& targetFolder, InstallWindow& window) = 0;
    // After a successful installation: shortcut and launch; then the owner closes the window.
    virtual void createShortcutAndLaunch(InstallWindow& window) = 0;
    // The refuse button: the owner closes the window, which ends the event loop.
    virtual void endProgram() = 0;
    // The address a click on the cover opens; empty: nothing opens.
    virtual Text coverLink() = 0;
};

// The installer's window. It is what the installation started by its install click logs
// into; it keeps its owner in its window data.
class MainWindow : public InstallWindow {
public:
    // The owner must outlive the window.
    explicit MainWindow(WindowOwner& owner) : owner_(owner) {}
    // Destroys the window, if still there, then frees what it made (icons, font, common
    // controls).
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window, centred and hidden, with all its controls, and runs the creation
    // handler (own process id, settings, proposed folder, caption, licence text, icon, cover).
    // False if the window could not be created. Once per object.
    bool create();
    // The created window, also after it was destroyed.
    HWND handle() const { return window_; }

    // Takes and dispatches the thread's messages, Esc closing the window, until the quit request.
    void runEventLoop();

    bool closed() override { return destroyed_; }
    void appendLogLine(const Text& line) override;
    void pauseWithEvents(std::int32_t milliseconds) override;
    void setProgress(std::int32_t percent) override;
    void openWebPage(const Text& address) override;
    void hide() override;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    HWND control(int id) const;
    HFONT controlFont();
    void loadCommonControls();
    void createControls();
    void runCreationHandler();
    void setIcon(ByteView iconFile);
    void showInstallPage();
    void acceptClick();
    void installClick();
    void browseClick();
    void dispatchEvent(MSG& message);
    void processPendingEvents();

    WindowOwner& owner_;
    // Released after the window, which uses them, is destroyed.
    OwnedModule commonControls_;
    OwnedGdiObject<HFONT> controlFont_;
    OwnedIcon largeIcon_;
    OwnedIcon smallIcon_;
    CoverCanvas cover_;
    HWND window_ = nullptr;
    bool destroyed_ = false;
    const InstallerSettings* settings_ = nullptr;  // the owner's, from the creation handler
};

// Moves or resizes a control within its parent; a width or height of -1 counts as not given.
void moveControl(HWND control, std::optional<int> left, std::optional<int> top, std::optional<int> width,
                 std::optional<int> height);

}  // namespace gbsetup
