#include <windows.h>

#include "install/install_handle_win32.h"
#include "install/zip_times.h"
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

FILETIME fileTimeOf(std::int64_t unixSeconds) {
    const auto ticks = static_cast<std::uint64_t>(unixSecondsToFileTimeTicks(unixSeconds));
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

DWORD attributesAt(const Text& path) {
    const std::wstring wide = widePathOfGbk(path);
    return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

class OutputFileW : public OutputFile {
public:
    explicit OutputFileW(HANDLE file) : file_(file) {}
    bool write(const std::uint8_t* data, std::size_t length) override {
        DWORD written = 0;
        return WriteFile(file_.get(), data, static_cast<DWORD>(length), &written, nullptr) && written == length;
    }
    // As the installer does: the MS-DOS time read as UTC, replaced by the extended timestamp.
    void setTimes(const MemberTimes& times) override {
        FILETIME creation{}, lastAccess{}, lastWrite{};
        const bool hasDosTime = DosDateTimeToFileTime(times.dosDate, times.dosTime, &lastWrite);
        creation = lastAccess = lastWrite;
        if (times.hasLastWrite) lastWrite = fileTimeOf(times.lastWrite);
        if (times.hasLastAccess) lastAccess = fileTimeOf(times.lastAccess);
        if (times.hasCreation) creation = fileTimeOf(times.creation);
        SetFileTime(file_.get(), hasDosTime || times.hasCreation ? &creation : nullptr,
                    hasDosTime || times.hasLastAccess ? &lastAccess : nullptr,
                    hasDosTime || times.hasLastWrite ? &lastWrite : nullptr);
    }

private:
    OwnedHandle file_;
};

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
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(widePathOfGbk(path).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return true;
        FindClose(search);
        return IsReparseTagNameSurrogate(found.dwReserved0);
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
        return std::make_unique<OutputFileW>(file);
    }
};

}  // namespace

std::unique_ptr<DestinationFiles> makeDestinationFiles() { return std::make_unique<DestinationFilesW>(); }

}  // namespace gbsetup::packer
