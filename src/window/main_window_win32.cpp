#include "window/main_window_win32.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <vector>

#include "window/picture.h"
#include "window/window_services_win32.h"

namespace gbsetup {
namespace {

const char kMainWindowClass[] = "gbsetup.MainWindow";
const char kFolderPanelClass[] = "gbsetup.FolderPanel";
const char kAcceptCaption[] = "接 受";
const char kInstallCaption[] = "安 装";

struct WindowResources {
    HFONT controlFont = nullptr;
    HMODULE commonControls = nullptr;
    HICON largeIcon = nullptr;
    HICON smallIcon = nullptr;
};

struct WindowRun {
    HWND window = nullptr;
    bool destroyed = false;
    const InstallerSettings* settings = nullptr;  // the owner's, from the creation handler
};

WindowResources resources;
WindowRun run;

HINSTANCE instance() { return GetModuleHandleA(nullptr); }

HWND control(int id) {
    HWND found = GetDlgItem(run.window, id);
    return found ? found : GetDlgItem(GetDlgItem(run.window, 图片框选择目录), id);
}

Text windowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return Text();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = GetWindowTextA(window, buffer.data(), length + 1);
    return Text(buffer.data(), copied > 0 ? static_cast<std::size_t>(copied) : 0);
}

WindowOwner& owner() { return *reinterpret_cast<WindowOwner*>(GetWindowLongPtrA(run.window, GWLP_USERDATA)); }

// The window as the installation sees it.
class InstallView : public InstallWindow {
public:
    bool closed() override { return mainWindowClosed(); }
    void appendLogLine(const Text& line) override { gbsetup::appendLogLine(line); }
    void pauseWithEvents(std::int32_t milliseconds) override { gbsetup::pauseWithEvents(milliseconds); }
    void setProgress(std::int32_t percent) override { setInstallProgress(percent); }
    void openWebPage(const Text& address) override { gbsetup::openWebPage(address); }
    void hide() override { hideMainWindow(); }
};

void releaseWindowResources() {
    // The window goes first: it uses the icons, the font and the progress bar's code.
    if (run.window && !run.destroyed) DestroyWindow(run.window);
    if (resources.largeIcon) DestroyIcon(resources.largeIcon);
    if (resources.smallIcon) DestroyIcon(resources.smallIcon);
    if (resources.controlFont) DeleteObject(resources.controlFont);
    if (resources.commonControls) FreeLibrary(resources.commonControls);
    resources = WindowResources();
}

// The progress bar's class lives in comctl32, which is no KnownDLL: it is loaded by its full
// System32 path, never found by a search that could reach a planted copy.
void loadCommonControls() {
    if (resources.commonControls) return;
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const Text path = concatText({Text(folder, n), "\\comctl32.dll"});
    resources.commonControls = LoadLibraryExA(path.c_str(), nullptr, 0);
    if (!resources.commonControls) return;
    using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = reinterpret_cast<InitCommonControlsExFn>(
        reinterpret_cast<void*>(GetProcAddress(resources.commonControls, "InitCommonControlsEx")));
    if (!init) return;
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
    init(&classes);
}

HFONT controlFont() {
    if (!resources.controlFont) {
        LOGFONTA font = {};
        font.lfHeight = -12;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = GB2312_CHARSET;  // no face name: the system's default face for it
        resources.controlFont = CreateFontIndirectA(&font);
    }
    return resources.controlFont;
}

HWND createControl(HWND parent, int id, const char* className, const char* text, DWORD style, DWORD exStyle, int left,
                   int top, int width, int height, HFONT font) {
    HWND created = CreateWindowExA(exStyle, className, text, WS_CHILD | style, left, top, width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
    if (created && font) SendMessageA(created, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return created;
}

void createControls(HWND window) {
    const HFONT font = controlFont();
    const HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    createControl(window, 画板版权图片, registerCoverCanvasClass(instance()), nullptr, WS_VISIBLE, 0, 8, 8, 94, 300,
                  nullptr);
    HWND content = createControl(window, 编辑框显示内容, "EDIT", "",
                                 WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_LEFT, WS_EX_CLIENTEDGE, 107,
                                 8, 400, 300, guiFont);
    SendMessageA(content, EM_SETLIMITTEXT, 0, 0);
    HWND panel = createControl(window, 图片框选择目录, kFolderPanelClass, nullptr, 0, 0, 115, 80, 400, 84, nullptr);
    createControl(panel, 标签1, "STATIC", "目标文件夹", WS_VISIBLE | SS_LEFT, 0, 5, 2, 80, 16, font);
    createControl(panel, 编辑框路径, "EDIT", "", WS_VISIBLE | ES_AUTOHSCROLL | ES_READONLY | ES_LEFT, WS_EX_CLIENTEDGE,
                  5, 20, 312, 20, font);
    createControl(panel, 按钮浏览, "BUTTON", "浏 览", WS_VISIBLE | BS_PUSHBUTTON, 0, 320, 18, 72, 24, font);
    createControl(panel, 标签2, "STATIC", "安装进度", WS_VISIBLE | SS_LEFT, 0, 5, 42, 80, 16, font);
    HWND progress = createControl(panel, 进度条1, PROGRESS_CLASSA, nullptr, WS_VISIBLE, 0, 5, 61, 384, 16, nullptr);
    SendMessageA(progress, PBM_SETRANGE32, 0, 100);
    SendMessageA(progress, PBM_SETPOS, 0, 0);
    createControl(window, 按钮接受, "BUTTON", kAcceptCaption, WS_VISIBLE | BS_PUSHBUTTON, 0, 327, 319, 72, 24, font);
    createControl(window, 按钮拒绝, "BUTTON", "拒 绝", WS_VISIBLE | BS_PUSHBUTTON, 0, 431, 319, 72, 24, font);
}

void runCreationHandler(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    const InstallerSettings& settings = owner().loadSettings(processId);
    run.settings = &settings;
    SetWindowTextA(control(编辑框路径), owner().proposeTargetFolder(settings.softwareName).c_str());
    SetWindowTextA(window, settings.licenceTitle.c_str());
    SetWindowTextA(control(编辑框显示内容), settings.licenceText.c_str());
    setWindowIcon(window, settings.iconBytes);
    setCoverPicture(control(画板版权图片), settings.coverBytes);
}

void showInstallPage() {
    HWND content = control(编辑框显示内容);
    moveControl(content, std::nullopt, std::nullopt, std::nullopt, 216);
    RECT box;
    GetWindowRect(content, &box);
    MapWindowPoints(nullptr, run.window, reinterpret_cast<POINT*>(&box), 2);
    HWND panel = control(图片框选择目录);
    moveControl(panel, box.left, box.top + (box.bottom - box.top), std::nullopt, std::nullopt);
    ShowWindow(panel, SW_SHOW);
    SetWindowTextA(control(按钮接受), kInstallCaption);
    SetWindowTextA(control(按钮拒绝), "取 消");
    SetWindowTextA(run.window, run.settings->installTitle.c_str());
    SetWindowTextA(content, run.settings->installText.c_str());
}

void installClick() {
    HWND accept = control(按钮接受);
    // A disabled button raises no click, whoever sends it: there is one installation per run.
    if (!textEquals(windowText(accept), kInstallCaption) || !IsWindowEnabled(accept)) return;
    EnableWindow(accept, FALSE);
    SetWindowTextA(control(编辑框显示内容), "");
    InstallView view;
    const bool succeeded = owner().runInstallSequence(windowText(control(编辑框路径)), view);
    // A window closed during the installation ends the program through the event loop instead.
    if (run.destroyed) return;
    if (succeeded) owner().createShortcutAndLaunch(view);
}

void acceptClick() {
    if (textEquals(windowText(control(按钮接受)), kAcceptCaption)) {
        showInstallPage();
    } else {
        installClick();
    }
}

void browseClick() {
    const Text folder = browseForFolder("请选择要安装到目录文件夹", false);
    if (!textEquals(folder, Text())) SetWindowTextA(control(编辑框路径), folder.c_str());
}

bool showsHandPointer(HWND window) {
    switch (GetDlgCtrlID(window)) {
        case 按钮接受:
        case 按钮拒绝:
        case 按钮浏览:
        case 画板版权图片: return true;
        default: return false;
    }
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            run.window = window;
            SetWindowLongPtrA(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
            createControls(window);
            runCreationHandler(window);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) break;
            switch (LOWORD(wParam)) {
                case 按钮接受: acceptClick(); return 0;
                case 按钮拒绝: owner().endProgram(); return 0;
                case 按钮浏览: browseClick(); return 0;
                default: break;
            }
            break;
        case WM_SETCURSOR:
            // Every control asks its parent first; left to themselves, the edit boxes would show
            // their own I-beam.
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(
                    LoadCursorA(nullptr, showsHandPointer(reinterpret_cast<HWND>(wParam)) ? IDC_HAND : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_DESTROY:
            run.destroyed = true;
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The panel passes its buttons' clicks on to the window, which handles every click.
LRESULT CALLBACK folderPanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) return SendMessageA(GetParent(panel), message, wParam, lParam);
    return DefWindowProcA(panel, message, wParam, lParam);
}

HICON loadDefaultIcon(int size) {
    return static_cast<HICON>(LoadImageA(instance(), "DEFAULT_ICON", IMAGE_ICON, size, size, 0));
}

HICON iconFromFile(ByteView iconFile, int size) {
    const ByteView image = chooseIconImage(iconFile, size);
    if (image.empty()) return nullptr;
    // Width and height 0: the icon keeps the size of the chosen image.
    return CreateIconFromResourceEx(const_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                    0, 0, LR_DEFAULTCOLOR);
}

void registerWindowClasses() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = mainWindowProc;
    windowClass.hInstance = instance();
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassA(&windowClass);
    WNDCLASSA panelClass = {};
    panelClass.lpfnWndProc = folderPanelProc;
    panelClass.hInstance = instance();
    panelClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    panelClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    panelClass.lpszClassName = kFolderPanelClass;
    RegisterClassA(&panelClass);
}

// Esc as a control gets it, or as the window gets it when no control has the focus (after a
// click on the install button, which the click then disables): then it comes as a system
// key, as Alt+Esc does, which has the Alt bit (29) set and stays the system's.
bool isEscapeKey(const MSG& message) {
    if (message.wParam != VK_ESCAPE) return false;
    return message.message == WM_KEYDOWN || (message.message == WM_SYSKEYDOWN && (message.lParam & (1 << 29)) == 0);
}

void dispatchEvent(MSG& message) {
    // Esc anywhere in the window closes it, exactly as the close box does.
    if (isEscapeKey(message) && !run.destroyed && (message.hwnd == run.window || IsChild(run.window, message.hwnd))) {
        SendMessageA(run.window, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

// Dispatches queued messages until the queue is empty or a quit request heads it; the quit
// request stays queued for the event loop.
void processPendingEvents() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return;
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatchEvent(message);
    }
}

struct TopWindow {
    HWND window;
    bool wasEnabled;
};

BOOL CALLBACK disableTopWindow(HWND window, LPARAM disabled) {
    if (!GetParent(window)) {
        reinterpret_cast<std::vector<TopWindow>*>(disabled)->push_back({window, !EnableWindow(window, FALSE)});
    }
    return TRUE;
}

}  // namespace

HWND createMainWindow(WindowOwner& owner) {
    registerWindowClasses();
    loadCommonControls();
    run = WindowRun();
    const int width = 520;
    const int height = 380;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    return CreateWindowExA(WS_EX_APPWINDOW, kMainWindowClass, "",
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top, width,
                           height, nullptr, nullptr, instance(), &owner);
}

void releaseMainWindow() { releaseWindowResources(); }

HWND mainWindow() { return run.window; }

void runEventLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) dispatchEvent(message);
}

void moveControl(HWND moved, std::optional<int> left, std::optional<int> top, std::optional<int> width,
                 std::optional<int> height) {
    RECT before;
    GetWindowRect(moved, &before);
    MapWindowPoints(nullptr, GetParent(moved), reinterpret_cast<POINT*>(&before), 2);
    RECT after = before;
    if (left) OffsetRect(&after, *left - after.left, 0);
    if (top) OffsetRect(&after, 0, *top - after.top);
    if (width && *width != -1) after.right = after.left + *width;
    if (height && *height != -1) after.bottom = after.top + *height;
    if (EqualRect(&before, &after)) return;
    MoveWindow(moved, after.left, after.top, after.right - after.left, after.bottom - after.top, TRUE);
}

Text browseForFolder(const Text& title, bool withFiles) {
    const HWND active = GetActiveWindow();
    const HWND foreground = GetForegroundWindow();
    std::vector<TopWindow> disabled;
    EnumThreadWindows(GetCurrentThreadId(), disableTopWindow, reinterpret_cast<LPARAM>(&disabled));

    BROWSEINFOA browse = {};
    browse.hwndOwner = active;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_EDITBOX | (withFiles ? BIF_BROWSEINCLUDEFILES : 0);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);

    for (const TopWindow& top : disabled) EnableWindow(top.window, top.wasEnabled);
    if (foreground) SetForegroundWindow(foreground);
    if (active) SetActiveWindow(active);

    if (!chosen) return Text();
    char path[MAX_PATH] = {};
    const bool hasPath = SHGetPathFromIDListA(chosen, path);
    CoTaskMemFree(chosen);
    return hasPath ? Text(path) : Text();
}

void setWindowIcon(HWND window, ByteView iconFile) {
    const int largeSize = GetSystemMetrics(SM_CXICON);
    const int smallSize = GetSystemMetrics(SM_CXSMICON);
    HICON large = iconFromFile(iconFile, largeSize);
    HICON small = iconFromFile(iconFile, smallSize);
    if (!large || !small) {
        if (large) DestroyIcon(large);
        if (small) DestroyIcon(small);
        large = loadDefaultIcon(largeSize);
        small = loadDefaultIcon(smallSize);
    }
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (resources.largeIcon) DestroyIcon(resources.largeIcon);
    if (resources.smallIcon) DestroyIcon(resources.smallIcon);
    resources.largeIcon = large;
    resources.smallIcon = small;
}

// The services that the installation uses while it runs inside the install click.

void appendLogLine(const Text& line) {
    if (run.destroyed) return;
    HWND content = control(编辑框显示内容);
    SetWindowTextA(content, concatText({windowText(content), line, "\r\n\r\n"}).c_str());
    pauseWithEvents(10);
}

void pauseWithEvents(std::int32_t milliseconds) {
    if (milliseconds <= 0) return;
    // Elapsed time in unsigned arithmetic stays right across the tick count's wrap-around.
    const DWORD start = GetTickCount();
    const DWORD duration = static_cast<DWORD>(milliseconds);
    for (;;) {
        processPendingEvents();
        processPendingEvents();
        if (GetTickCount() - start > duration) return;
        processPendingEvents();
        processPendingEvents();
    }
}

bool mainWindowClosed() { return run.destroyed; }

void hideMainWindow() {
    if (!run.destroyed) ShowWindow(run.window, SW_HIDE);
}

void setInstallProgress(std::int32_t percent) {
    if (run.destroyed) return;
    const std::int32_t shown = percent < 0 ? 0 : (percent > 100 ? 100 : percent);  // the bar's range
    SendMessageA(control(进度条1), PBM_SETPOS, static_cast<WPARAM>(shown), 0);
}

}  // namespace gbsetup
