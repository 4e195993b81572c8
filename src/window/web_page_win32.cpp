// openWebPage: the shell's "open" verb, else the browser registered for .htm files.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "window/web_address.h"
#include "window/window_services.h"

namespace gbsetup {
namespace {

class RegistryKey {
public:
    RegistryKey(HKEY parent, const char* path) {
        if (RegOpenKeyExA(parent, path, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~RegistryKey() {
        if (key_) RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // The default value as text; empty when missing or longer than its 260-byte buffer.
    Text defaultValue() const {
        if (!key_) return Text();
        char buffer[260] = {};
        DWORD size = sizeof(buffer);
        DWORD type = 0;
        if (RegQueryValueExA(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
            return Text();
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return Text();
        return Text(buffer, strnlen(buffer, size));
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace

void openWebPage(const Text& address) {
    Text toOpen;
    if (!webAddressToOpen(address, toOpen)) return;
    const HINSTANCE opened = ShellExecuteA(nullptr, "open", toOpen.c_str(), nullptr, nullptr, SW_SHOW);
    if (reinterpret_cast<INT_PTR>(opened) > 32) return;
    const Text htmClass = RegistryKey(HKEY_CLASSES_ROOT, ".htm").defaultValue();
    if (htmClass.empty()) return;
    const Text command =
        RegistryKey(HKEY_CLASSES_ROOT, concatText({htmClass, "\\shell\\open\\command"}).c_str()).defaultValue();
    Text commandLine;
    if (!browserCommandLine(command, toOpen, commandLine)) return;
    WinExec(commandLine.c_str(), SW_SHOW);
}

}  // namespace gbsetup
