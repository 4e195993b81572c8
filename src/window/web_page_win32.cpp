// openWebPage: the desktop shell's "open" with the user's rights; where that route is not
// there, the shell's "open" verb in this process, else the browser registered for .htm files.
#include "window/web_page_win32.h"

#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "install/user_start_win32.h"
#include "package/registry_key_win32.h"
#include "package/web_address.h"

namespace gbsetup {
namespace {

// The default value of a key below HKEY_CLASSES_ROOT, in this program's view of the
// registry, as text; empty when missing or longer than its 260-byte buffer.
Text classesDefaultValue(const Text& keyPath) {
    const RegistryKey key(HKEY_CLASSES_ROOT, keyPath.c_str(), KEY_QUERY_VALUE);
    if (!key.isOpen()) return Text();
    char buffer[260] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return Text();
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return Text();
    return Text(buffer, strnlen(buffer, size));
}

// The installer's own way, taken only when it is not elevated.
bool openWithOwnRights(const Text& address) {
    const HINSTANCE opened = ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW);
    if (reinterpret_cast<INT_PTR>(opened) > 32) return true;
    const Text htmClass = classesDefaultValue(".htm");
    if (htmClass.empty()) return false;
    const Text command = classesDefaultValue(concatText({htmClass, "\\shell\\open\\command"}));
    Text commandLine;
    if (!browserCommandLine(command, address, commandLine)) return false;
    return WinExec(commandLine.c_str(), SW_SHOW) > 31;
}

}  // namespace

void openWebPage(const Text& address, StartRoutes& routes) {
    Text toOpen;
    if (!webAddressToOpen(address, toOpen)) return;
    startWithUsersRights({toOpen, Text(), Text(), SW_SHOW}, routes, [&toOpen] { return openWithOwnRights(toOpen); });
}

void openWebPage(const Text& address) {
    DesktopShellRoutes routes;
    openWebPage(address, routes);
}

}  // namespace gbsetup
