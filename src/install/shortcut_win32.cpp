#include "install/shortcut_win32.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <vector>

#include "install/shortcut.h"

namespace gbsetup {
namespace {

// A COM interface pointer released when its owner goes out of scope.
template <typename Interface>
class Released {
public:
    Released() = default;
    ~Released() {
        if (pointer_) pointer_->Release();
    }
    Released(const Released&) = delete;
    Released& operator=(const Released&) = delete;

    void** out() { return reinterpret_cast<void**>(&pointer_); }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

// Spelled out here: taking it from the system's GUID library links in thousands of others.
const CLSID kShellLinkClass = {0x00021401, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

std::vector<wchar_t> wideFromAnsi(const Text& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length) != length) return {};
    return wide;
}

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
    const std::vector<wchar_t> widePath = wideFromAnsi(linkPath);
    if (widePath.empty()) return 0;
    return SUCCEEDED(file->Save(widePath.data(), TRUE)) ? 1 : 0;
}

}  // namespace gbsetup
