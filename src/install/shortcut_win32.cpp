#include "install/shortcut_win32.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "install/com_win32.h"
#include "install/shortcut.h"

namespace gbsetup {
namespace {

// Spelled out here: taking it from the system's GUID library links in thousands of others.
const CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}  // namespace

Text desktopFolder() {
    char path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) return Text();
    return withTrailingBackslash(path);
}

int createShellLink(const Text& linkPath, const Text& targetPath, const Text& description) {
    Released<IShellLinkA> link;
    if (FAILED(CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkA), link.out()))) {
        return 0;
    }
    Released<IPersistFile> file;
    if (FAILED(link->QueryInterface(__uuidof(IPersistFile), file.out()))) return 0;
    link->SetPath(targetPath.c_str());
    link->SetShowCmd(SW_SHOW);
    link->SetDescription(description.c_str());
    const std::wstring widePath = wideFromAnsi(linkPath);
    if (widePath.empty()) return 0;
    return SUCCEEDED(file->Save(widePath.c_str(), TRUE)) ? 1 : 0;
}

}  // namespace gbsetup
