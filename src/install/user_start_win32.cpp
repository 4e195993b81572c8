#include "install/user_start_win32.h"

#include <windows.h>
#include <exdisp.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlobj.h>

#include "install/com_win32.h"
#include "package/owned_handle_win32.h"

namespace gbsetup {
namespace {

// Spelled out here: taking them from the system's GUID library links in thousands of others.
const CLSID kShellWindowsClass = {0x9ba05972, 0xf6a8, 0x11cf, {0xa4, 0x42, 0x00, 0xa0, 0xc9, 0x0a, 0x8f, 0x39}};
const GUID kTopLevelBrowserService = {0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

// The desktop shell's dispatch object, through the desktop window's view; false when any
// step is missing (no shell running, or a shell that does not offer one of them).
bool findDesktopShellDispatch(Released<IShellDispatch2>& shell) {
    Released<IShellWindows> windows;
    if (FAILED(CoCreateInstance(kShellWindowsClass, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IShellWindows),
                                windows.out()))) {
        return false;
    }
    OwnedVariant desktopLocation(static_cast<long>(CSIDL_DESKTOP));
    OwnedVariant noRoot;
    long desktopWindow = 0;
    Released<IDispatch> desktop;
    if (windows->FindWindowSW(&desktopLocation.get(), &noRoot.get(), SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH,
                              reinterpret_cast<IDispatch**>(desktop.out())) != S_OK ||
        !desktop) {
        return false;
    }
    Released<IServiceProvider> services;
    Released<IShellBrowser> browser;
    Released<IShellView> view;
    Released<IDispatch> background;
    Released<IShellFolderViewDual> folderView;
    Released<IDispatch> application;
    return SUCCEEDED(desktop->QueryInterface(__uuidof(IServiceProvider), services.out())) &&
           SUCCEEDED(services->QueryService(kTopLevelBrowserService, __uuidof(IShellBrowser), browser.out())) &&
           browser && SUCCEEDED(browser->QueryActiveShellView(reinterpret_cast<IShellView**>(view.out()))) && view &&
           SUCCEEDED(view->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch), background.out())) && background &&
           SUCCEEDED(background->QueryInterface(__uuidof(IShellFolderViewDual), folderView.out())) &&
           SUCCEEDED(folderView->get_Application(reinterpret_cast<IDispatch**>(application.out()))) && application &&
           SUCCEEDED(application->QueryInterface(__uuidof(IShellDispatch2), shell.out())) && shell;
}

}  // namespace

bool DesktopShellRoutes::isElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    const OwnedHandle owned(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

ShellStart DesktopShellRoutes::startThroughDesktopShell(const UserStart& start) {
    const std::wstring file = wideFromAnsi(start.file);
    if (file.empty()) return ShellStart::Failed;
    Released<IShellDispatch2> shell;
    if (!findDesktopShellDispatch(shell)) return ShellStart::NoRoute;
    // The shell's process starts the program; let it bring the program's window to the front.
    CoAllowSetForegroundWindow(shell.get(), nullptr);
    BSTR fileString = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
    if (!fileString) return ShellStart::Failed;
    OwnedVariant arguments(wideFromAnsi(start.arguments));
    OwnedVariant folder(wideFromAnsi(start.folder));
    OwnedVariant verb(std::wstring(L"open"));
    OwnedVariant show(static_cast<long>(start.showCommand));
    const HRESULT started = shell->ShellExecute(fileString, arguments.get(), folder.get(), verb.get(), show.get());
    SysFreeString(fileString);
    // A start that failed gives S_FALSE under Wine, an error code on Windows.
    return started == S_OK ? ShellStart::Started : ShellStart::Failed;
}

}  // namespace gbsetup
