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

namespace {

bool makeShellLink(Released<IShellLinkA>& link, Released<IPersistFile>& file) {
    return SUCCEEDED(
               CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShellLinkA), link.out())) &&
           SUCCEEDED(link->QueryInterface(__uuidof(IPersistFile), file.out()));
}

}  // namespace

int createShellLink(const Text& linkPath, const Text& targetPath, const Text& description) {
    Released<IShellLinkA> link;
    Released<IPersistFile> file;
    if (!makeShellLink(link, file)) return 0;
    link->SetPath(targetPath.c_str());
    link->SetShowCmd(SW_SHOW);
    link->SetDescription(description.c_str());
    const std::wstring widePath = wideFromAnsi(linkPath);
    if (widePath.empty()) return 0;
    return SUCCEEDED(file->Save(widePath.c_str(), TRUE)) ? 1 : 0;
}

Text shellLinkTarget(const Text& linkPath) {
    Released<IShellLinkA> link;
    Released<IPersistFile> file;
    const std::wstring widePath = wideFromAnsi(linkPath);
    if (widePath.empty() || !makeShellLink(link, file) || FAILED(file->Load(widePath.c_str(), STGM_READ)))
        return Text();
    char target[MAX_PATH] = {};
    // The path as saved, without resolving the link (which could search the disk for a moved target).
    if (link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK) return Text();
    return Text(target);
}

}  // namespace gbsetup
