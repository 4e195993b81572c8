#include "window/main_window_win32.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <utility>
#include <vector>

#include "package/late_bound_win32.h"
#include "window/picture.h"
#include "window/web_page_win32.h"

namespace gbsetup {
namespace {

const char kMainWindowClass[] = "gbsetup.MainWindow";
const char kFolderPanelClass[] = "gbsetup.FolderPanel";
const char kAcceptCaption[] = "接 受";
const char kInstallCaption[] = "安 装";

HINSTANCE instance() { return GetModuleHandleA(nullptr); }

Text windowText(HWND window) {
    const int length = GetWindowTextLengthA(window);
    if (length <= 0) return Text();
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = GetWindowTextA(window, buffer.data(), length + 1);
    return Text(buffer.data(), copied > 0 ? static_cast<std::size_t>(copied) : 0);
}

HWND createControl(HWND parent, int id, const char* className, const char* text, DWORD style, DWORD exStyle, int left,
                   int top, int width, int height, HFONT font) {
    HWND created = CreateWindowExA(exStyle, className, text, WS_CHILD | style, left, top, width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance(), nullptr);
    if (created && font) SendMessageA(created, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return created;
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

// The shell's folder dialog, with the program's windows disabled around it. The chosen
// folder's path, or empty when cancelled or when the item has no file-system path.
Text browseForFolder(const Text& title) {
    const HWND active = GetActiveWindow();
    const HWND foreground = GetForegroundWindow();
    std::vector<TopWindow> disabled;
    EnumThreadWindows(GetCurrentThreadId(), disableTopWindow, reinterpret_cast<LPARAM>(&disabled));

    BROWSEINFOA browse = {};
    browse.hwndOwner = active;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_EDITBOX;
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

bool showsHandPointer(HWND window) {
    switch (GetDlgCtrlID(window)) {
        case 按钮接受:
        case 按钮拒绝:
        case 按钮浏览:
        case 画板版权图片: return true;
        default: return false;
    }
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

// The window's object in its extra bytes; its owner in its window data.
void registerWindowClasses(WNDPROC windowProcedure) {
    // Registering again fails harmlessly.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.cbWndExtra = sizeof(LONG_PTR);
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

}  // namespace

MainWindow::~MainWindow() {
    // The window goes first: it uses the icons, the font and the progress bar's code.
    if (window_ && !destroyed_) DestroyWindow(window_);
}

bool MainWindow::create() {
    registerWindowClasses(procedure);
    loadCommonControls();
    const int width = 520;
    const int height = 380;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    return CreateWindowExA(WS_EX_APPWINDOW, kMainWindowClass, "",
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, left, top, width,
                           height, nullptr, nullptr, instance(), this) != nullptr;
}

// The progress bar's class lives in comctl32, which is no KnownDLL: it is loaded by its full
// System32 path, never found by a search that could reach a planted copy.
void MainWindow::loadCommonControls() {
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const Text path = concatText({Text(folder, n), "\\comctl32.dll"});
    commonControls_ = OwnedModule(LoadLibraryExA(path.c_str(), nullptr, 0));
    BOOL(WINAPI * init)(const INITCOMMONCONTROLSEX*) = nullptr;
    lookUpFunction(commonControls_.get(), "InitCommonControlsEx", init);
    if (!init) return;
    INITCOMMONCONTROLSEX classes = {sizeof(classes), ICC_PROGRESS_CLASS};
    init(&classes);
}

HWND MainWindow::control(int id) const {
    HWND found = GetDlgItem(window_, id);
    return found ? found : GetDlgItem(GetDlgItem(window_, 图片框选择目录), id);
}

HFONT MainWindow::controlFont() {
    if (!controlFont_.isValid()) {
        LOGFONTA font = {};
        font.lfHeight = -12;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = GB2312_CHARSET;  // no face name: the system's default face for it
        controlFont_ = OwnedGdiObject<HFONT>(CreateFontIndirectA(&font));
    }
    return controlFont_.get();
}

void MainWindow::createControls() {
    const HFONT font = controlFont();
    const HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    cover_.create(window_, 画板版权图片, 8, 8, 94, 300);
    HWND content = createControl(window_, 编辑框显示内容, "EDIT", "",
                                 WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_LEFT, WS_EX_CLIENTEDGE, 107,
                                 8, 400, 300, guiFont);
    SendMessageA(content, EM_SETLIMITTEXT, 0, 0);
    HWND panel = createControl(window_, 图片框选择目录, kFolderPanelClass, nullptr, 0, 0, 115, 80, 400, 84, nullptr);
    createControl(panel, 标签1, "STATIC", "目标文件夹", WS_VISIBLE | SS_LEFT, 0, 5, 2, 80, 16, font);
    createControl(panel, 编辑框路径, "EDIT", "", WS_VISIBLE | ES_AUTOHSCROLL | ES_READONLY | ES_LEFT, WS_EX_CLIENTEDGE,
                  5, 20, 312, 20, font);
    createControl(panel, 按钮浏览, "BUTTON", "浏 览", WS_VISIBLE | BS_PUSHBUTTON, 0, 320, 18, 72, 24, font);
    createControl(panel, 标签2, "STATIC", "安装进度", WS_VISIBLE | SS_LEFT, 0, 5, 42, 80, 16, font);
    HWND progress = createControl(panel, 进度条1, PROGRESS_CLASSA, nullptr, WS_VISIBLE, 0, 5, 61, 384, 16, nullptr);
    SendMessageA(progress, PBM_SETRANGE32, 0, 100);
    SendMessageA(progress, PBM_SETPOS, 0, 0);
    createControl(window_, 按钮接受, "BUTTON", kAcceptCaption, WS_VISIBLE | BS_PUSHBUTTON, 0, 327, 319, 72, 24, font);
    createControl(window_, 按钮拒绝, "BUTTON", "拒 绝", WS_VISIBLE | BS_PUSHBUTTON, 0, 431, 319, 72, 24, font);
}

void MainWindow::runCreationHandler() {
    DWORD processId = 0;
    GetWindowThreadProcessId(window_, &processId);
    const InstallerSettings& settings = owner_.loadSettings(processId);
    settings_ = &settings;
    SetWindowTextA(control(编辑框路径), owner_.proposeTargetFolder(settings.softwareName).c_str());
    SetWindowTextA(window_, settings.licenceTitle.c_str());
    SetWindowTextA(control(编辑框显示内容), settings.licenceText.c_str());
    setIcon(settings.iconBytes);
    cover_.setPicture(settings.coverBytes);
}

// The window icon, large and small, from ICO bytes; the default icon when unusable.
void MainWindow::setIcon(ByteView iconFile) {
    const int largeSize = GetSystemMetrics(SM_CXICON);
    const int smallSize = GetSystemMetrics(SM_CXSMICON);
    OwnedIcon large(iconFromFile(iconFile, largeSize));
    OwnedIcon small(iconFromFile(iconFile, smallSize));
    if (!large.isValid() || !small.isValid()) {
        large = OwnedIcon(loadDefaultIcon(largeSize));
        small = OwnedIcon(loadDefaultIcon(smallSize));
    }
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large.get()));
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
    largeIcon_ = std::move(large);
    smallIcon_ = std::move(small);
}

void MainWindow::showInstallPage() {
    HWND content = control(编辑框显示内容);
    moveControl(content, std::nullopt, std::nullopt, std::nullopt, 216);
    RECT box;
    GetWindowRect(content, &box);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&box), 2);
    HWND panel = control(图片框选择目录);
    moveControl(panel, box.left, box.top + (box.bottom - box.top), std::nullopt, std::nullopt);
    ShowWindow(panel, SW_SHOW);
    SetWindowTextA(control(按钮接受), kInstallCaption);
    SetWindowTextA(control(按钮拒绝), "取 消");
    SetWindowTextA(window_, settings_->installTitle.c_str());
    SetWindowTextA(content, settings_->installText.c_str());
}

void MainWindow::installClick() {
    HWND accept = control(按钮接受);
    // A disabled button raises no click, whoever sends it: there is one installation per run.
    if (!textEquals(windowText(accept), kInstallCaption) || !IsWindowEnabled(accept)) return;
    EnableWindow(accept, FALSE);
    SetWindowTextA(control(编辑框显示内容), "");
    const bool succeeded = owner_.runInstallSequence(windowText(control(编辑框路径)), *this);
    // A window closed during the installation ends the program through the event loop instead.
    if (destroyed_) return;
    if (succeeded) owner_.createShortcutAndLaunch(*this);
}

void MainWindow::acceptClick() {
    if (textEquals(windowText(control(按钮接受)), kAcceptCaption)) {
        showInstallPage();
    } else {
        installClick();
    }
}

void MainWindow::browseClick() {
    const Text folder = browseForFolder("请选择要安装到目录文件夹");
    if (!textEquals(folder, Text())) SetWindowTextA(control(编辑框路径), folder.c_str());
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        created->window_ = window;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(created));
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&created->owner_));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, 0));
    return self ? self->handleMessage(message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            createControls();
            runCreationHandler();
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) break;
            switch (LOWORD(wParam)) {
                case 按钮接受: acceptClick(); return 0;
                case 按钮拒绝: owner_.endProgram(); return 0;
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
            destroyed_ = true;
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcA(window_, message, wParam, lParam);
}

void MainWindow::dispatchEvent(MSG& message) {
    // Esc anywhere in the window closes it, exactly as the close box does.
    if (isEscapeKey(message) && window_ && !destroyed_ && (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
        SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

// Dispatches queued messages until the queue is empty or a quit request heads it; the quit
// request stays queued for the event loop.
void MainWindow::processPendingEvents() {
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

void MainWindow::runEventLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) dispatchEvent(message);
}

void MainWindow::appendLogLine(const Text& line) {
    if (destroyed_) return;
    HWND content = control(编辑框显示内容);
    SetWindowTextA(content, concatText({windowText(content), line, "\r\n\r\n"}).c_str());
    pauseWithEvents(10);
}

void MainWindow::pauseWithEvents(std::int32_t milliseconds) {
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

void MainWindow::setProgress(std::int32_t percent) {
    if (destroyed_) return;
    const std::int32_t shown = percent < 0 ? 0 : (percent > 100 ? 100 : percent);  // the bar's range
    SendMessageA(control(进度条1), PBM_SETPOS, static_cast<WPARAM>(shown), 0);
}

void MainWindow::openWebPage(const Text& address) { gbsetup::openWebPage(address); }

void MainWindow::hide() {
    if (!destroyed_) ShowWindow(window_, SW_HIDE);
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

}  // namespace gbsetup
