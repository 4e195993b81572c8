#include "package/package_win32.h"

#include <windows.h>

#include "app/program.h"
#include "package/pe_payload.h"

namespace gbsetup {
namespace {

class FileMapping {
public:
    explicit FileMapping(const char* path) {
        file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) return;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_, &size) || size.QuadPart == 0 || size.QuadPart > 0x7fffffff) return;
        mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (!mapping_) return;
        view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
        if (view_) size_ = static_cast<std::size_t>(size.QuadPart);
    }
    ~FileMapping() {
        if (view_) UnmapViewOfFile(view_);
        if (mapping_) CloseHandle(mapping_);
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    ByteView bytes() const { return ByteView(static_cast<const std::uint8_t*>(view_), size_); }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
    std::size_t size_ = 0;
};

Text readModulePath() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return Text(path, n < MAX_PATH ? n : 0);
}

const Text& modulePath() {
    static const Text path = readModulePath();
    return path;
}

}  // namespace

const char* const kRefusalTitle = "安装程序已经损坏";

Text executableFileName() {
    const Text& path = modulePath();
    const std::int32_t slash = findTextLast(path, "\\");
    return slash == -1 ? path : rightText(path, textLength(path) - slash);
}

ByteView ownPackage() {
    static const FileMapping image(modulePath().c_str());
    return appendedPackage(image.bytes());
}

Text incompleteMessage(const Text& fileName, const Text& computedDigest) {
    return concatText({fileName, "\r\n", computedDigest, "\r\n", "安装程序不完整！无法安装，请重新下载！"});
}

Text damagedMessage(const Text& fileName) {
    return concatText({fileName, "\r\n", "\r\n", "安装程序已经损坏！无法安装，请重新下载！"});
}

void loadPackage() {
    PackageReading reading = readPackage(ownPackage());
    if (reading.verdict == PackageVerdict::Accepted) {
        programState().settings = std::move(reading.settings);
        return;
    }
    const Text message = reading.verdict == PackageVerdict::Incomplete
                             ? incompleteMessage(executableFileName(), reading.computedDigest)
                             : damagedMessage(executableFileName());
    MessageBoxA(nullptr, message.c_str(), kRefusalTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    exitProgram(0);
}

}  // namespace gbsetup
