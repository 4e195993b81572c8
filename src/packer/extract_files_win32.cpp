/*
 * Lets the extraction engine write through the wide Windows calls: WidePaths turns each GBK path
 * into UTF-16 just before the call, and makeDestinationFiles hands it to Win32DestinationFiles.
 */
#include <windows.h>

#include <string>

#include "archive/extract_win32.h"
#include "package/text_conversion_win32.h"
#include "packer/extract_files.h"

namespace gbsetup::packer {
namespace {

// Empty when the path is not GBK.
std::wstring widePathOfGbk(const Text& gbk) {
    std::wstring wide;
    return wideFromCodePage(kGbkCodePage, gbk, wide, InvalidBytes::Refuse) ? wide : std::wstring();
}

// The engine's GBK paths, whatever the system's code page.
class WidePaths : public Win32Paths {
public:
    // A GBK trail byte can be 0x5C, the same value as "\", so separators can be told apart only
    // with the GBK lead bytes.
    const LeadBytes& leadBytes() const override { return kGbkLeadBytes; }
    HANDLE open(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override {
        const std::wstring wide = widePathOfGbk(path);
        // No system call has failed at this point, so the error code is set by hand for
        // GetLastError.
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
