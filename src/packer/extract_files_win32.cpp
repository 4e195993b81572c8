#include <windows.h>

#include "install/extract_win32.h"
#include "install/install_handle_win32.h"
#include "packer/extract_files.h"
#include "packer/windows_text_win32.h"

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

DWORD attributesAt(const Text& path) {
    const std::wstring wide = widePathOfGbk(path);
    return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

class DestinationFilesW : public DestinationFiles {
public:
    PathKind kindAt(const Text& path) override {
        const DWORD attributes = attributesAt(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Nothing;
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
    }
    bool isLink(const Text& path) override {
        const DWORD attributes = attributesAt(path);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
        return isNameSurrogate(widePathOfGbk(path));
    }
    bool createFolder(const Text& path) override {
        const std::wstring wide = widePathOfGbk(path);
        return !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr) != 0;
    }
    void setNormalAttributes(const Text& path) override {
        const std::wstring wide = widePathOfGbk(path);
        if (!wide.empty()) SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::unique_ptr<OutputFile> createFile(const Text& path) override {
        const std::wstring wide = widePathOfGbk(path);
        if (wide.empty()) return nullptr;
        const HANDLE file =
            CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        return memberOutputFile(file);
    }
};

}  // namespace

std::unique_ptr<DestinationFiles> makeDestinationFiles() { return std::make_unique<DestinationFilesW>(); }

}  // namespace gbsetup::packer
