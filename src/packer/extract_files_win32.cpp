#include <windows.h>

#include <string>

#include "archive/extract_win32.h"
#include "packer/extract_files.h"

namespace gbsetup::packer {
namespace {

constexpr UINT kGbkCodePage = 936;

// Empty when the path is not GBK.
std::wstring widePathOfGbk(const Text& gbk) {
    const int length = static_cast<int>(gbk.size());
    const int n = MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), length, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), length, wide.data(), n);
    return wide;
}

// The engine's GBK paths, whatever the system's code page.
class WidePaths : public Win32Paths {
public:
    const LeadBytes& leadBytes() const override { return kGbkLeadBytes; }
    HANDLE open(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override {
        const std::wstring wide = widePathOfGbk(path);
        if (wide.empty()) {
            SetLastError(ERROR_INVALID_NAME);
            return INVALID_HANDLE_VALUE;
        }
        return CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
    }
    bool createFolder(const Text& path) override {
        const std::wstring wide = widePathOfGbk(path);
        return !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr) != 0;
    }
};

}  // namespace

std::unique_ptr<DestinationFiles> makeDestinationFiles() {
    return std::make_unique<Win32DestinationFiles>(std::make_unique<WidePaths>());
}

}  // namespace gbsetup::packer
