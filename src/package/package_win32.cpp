/*
 * Opens the running program's executable, checks that it is the image that is running, maps it
 * read-only and marks off the package appended to it. OwnImage drives this: ownExecutablePath
 * gives the path, RunningImageFile::Held holds and maps the file, and appendedPackage narrows it
 * to the package. One view of the whole file is tried first; MappedWindows takes over when that
 * fails. The views need the mapping, so the order of release matters.
 */
#include "package/package_win32.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <vector>

#include "package/late_bound_win32.h"
#include "package/own_image.h"
#include "package/owned_handle_win32.h"
#include "package/pe_payload.h"

namespace gbsetup {
namespace {

class SystemImageFiles : public ImageFiles {
public:
    // Sharing only reading keeps others from writing, deleting or renaming the file while the
    // handle is open. A second call is refused, so the names below always belong to the one file
    // held.
    bool holdFile(const std::wstring& path) override {
        if (path.empty() || file_.isValid()) return false;
        // Read once from start to end (the package's scan), so read-ahead is worth asking for.
        file_ = OwnedHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        return file_.isValid();
    }

    // The NT forms start with a device name, as the mapped image's name below does; the DOS form
    // starts with a drive. A form that cannot be had stays in the list as an empty string.
    std::vector<std::wstring> heldFileNames() override {
        return {finalName(FILE_NAME_NORMALIZED | VOLUME_NAME_NT), finalName(FILE_NAME_OPENED | VOLUME_NAME_NT),
                finalName(FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)};
    }

    std::wstring runningImageName() override {
        std::wstring name(0x10000, L'\0');
        const DWORD length = K32GetMappedFileNameW(GetCurrentProcess(), GetModuleHandleW(nullptr), &name[0],
                                                   static_cast<DWORD>(name.size()));
        // A name that fills the buffer may have been cut, so it counts as unreadable.
        if (length == 0 || length >= name.size() - 1) return std::wstring();
        name.resize(length);
        return name;
    }

    HANDLE file() const { return file_.get(); }

private:
    std::wstring finalName(DWORD form) const {
        std::wstring name(MAX_PATH, L'\0');
        DWORD length = GetFinalPathNameByHandleW(file_.get(), &name[0], static_cast<DWORD>(name.size()), form);
        // For a path of 300 characters the first call returns 301, and the second, given that much
        // room, returns 300.
        if (length >= name.size()) {  // too small: the length asked for, with its NUL
            name.resize(length);
            length = GetFinalPathNameByHandleW(file_.get(), &name[0], static_cast<DWORD>(name.size()), form);
        }
        if (length == 0 || length >= name.size()) return std::wstring();
        name.resize(length);
        return name;
    }

    OwnedHandle file_;
};

// Asks the system to read the view's pages in large requests before the scan touches them one
// by one. PrefetchVirtualMemory exists from Windows 8 on: looked up, and skipped without it.
void prefetch(const void* view, std::size_t size) {
    const auto prefetchMemory = lateBound().prefetchVirtualMemory;
    if (!prefetchMemory) return;
    MemoryRange range{const_cast<void*>(view), size};
    prefetchMemory(GetCurrentProcess(), 1, &range, 0);
}

Text readModulePath() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of MAX_PATH means the path was cut; it becomes an empty text, as a failure does.
    return Text(path, n < MAX_PATH ? n : 0);
}

}  // namespace

const Text& executablePath() {
    static const Text path = readModulePath();
    return path;
}

MappedWindows::MappedWindows(HANDLE mapping, std::size_t size, std::size_t windowSize)
    : mapping_(mapping), size_(size), windowSize_(windowSize) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    if (system.dwAllocationGranularity) granularity_ = system.dwAllocationGranularity;
}

MappedWindows::~MappedWindows() = default;

ByteView MappedWindows::view(std::size_t offset, std::size_t length) {
    // The former view goes first, to free its address space for the next one; bytes returned by an
    // earlier call are invalid from here on.
    view_ = OwnedView();
    if (offset > size_) return ByteView();
    length = std::min(length, size_ - offset);
    // Views can start only at a multiple of the granularity: with 0x10000, offset 0x12345 is
    // mapped at 0x10000 and the returned bytes start 0x2345 further on.
    const std::size_t mappedAt = offset - offset % granularity_;
    const std::size_t lead = offset - mappedAt;
    view_ = OwnedView(MapViewOfFile(mapping_, FILE_MAP_READ, 0, static_cast<DWORD>(mappedAt), lead + length));
    if (!view_.isValid()) return ByteView();
    const std::uint8_t* const bytes = static_cast<const std::uint8_t*>(view_.get()) + lead;
    prefetch(bytes, length);
    return ByteView(bytes, length);
}

class RunningImageFile::Held {
public:
    explicit Held(const std::wstring& path) {
        if (!holdRunningImage(path, files_)) return;
        LARGE_INTEGER size;
        // An empty file cannot be mapped, and the upper limit keeps offsets within the low DWORD
        // that MappedWindows::view passes. Any early return leaves whole_ empty, so file() still
        // has something to refer to.
        if (!GetFileSizeEx(files_.file(), &size) || size.QuadPart == 0 || size.QuadPart > 0x7fffffff) return;
        mapping_ = OwnedHandle(CreateFileMappingA(files_.file(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (!mapping_.isValid()) return;
        const std::size_t fileSize = static_cast<std::size_t>(size.QuadPart);
        // A length of 0 maps the whole file, which needs one free stretch of address space as long
        // as the file.
        view_ = OwnedView(MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0));
        if (view_.isValid()) {
            whole_ = WholeView(ByteView(static_cast<const std::uint8_t*>(view_.get()), fileSize));
            prefetch(view_.get(), fileSize);
        } else {
            windows_.reset(new MappedWindows(mapping_.get(), fileSize));
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    ByteView bytes() const {
        return view_.isValid() ? ByteView(static_cast<const std::uint8_t*>(view_.get()), whole_.size()) : ByteView();
    }
    ByteWindows& file() { return windows_ ? static_cast<ByteWindows&>(*windows_) : whole_; }

private:
    SystemImageFiles files_;  // holds the file until the views and the mapping are gone
    // Members are destroyed in reverse order: windows_ and view_ before the mapping they look
    // into, and the file last.
    OwnedHandle mapping_;
    OwnedView view_;
    WholeView whole_{ByteView()};
    std::unique_ptr<MappedWindows> windows_;
};

RunningImageFile::RunningImageFile(const std::wstring& path) : held_(new Held(path)) {}
RunningImageFile::~RunningImageFile() = default;
ByteView RunningImageFile::bytes() const { return held_->bytes(); }
ByteWindows& RunningImageFile::file() { return held_->file(); }

const char* const kRefusalTitle = "安装程序已经损坏";

std::wstring ownExecutablePath() {
    // A path can be 32767 characters long; a full buffer means it was cut.
    for (DWORD size = MAX_PATH; size <= 0x10000; size *= 2) {
        // The sizes run 260, 520 and so on up to 33280, which holds the longest path with its NUL;
        // the next doubling ends the loop.
        std::wstring path(size, L'\0');
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], size);
        if (length == 0) return std::wstring();
        if (length < size) {
            path.resize(length);
            return path;
        }
    }
    return std::wstring();
}

Text executableFileName() {
    const Text& path = executablePath();
    const std::int32_t slash = findTextLast(path, "\\");
    return slash == -1 ? path : rightText(path, textLength(path) - slash);
}

namespace {

// A file whose PE layout cannot be read, or that was not mapped, gives an empty part.
WindowsPart appendedPackage(ByteWindows& file) {
    std::size_t offset = 0, size = 0;
    if (!findAppendedPackage(file, offset, size)) offset = size = 0;
    return WindowsPart(file, offset, size);
}

}  // namespace

// image_ is declared before package_, so the file is mapped by the time the package is looked for
// in it.
OwnImage::OwnImage() : image_(ownExecutablePath()), package_(appendedPackage(image_.file())) {}

Text incompleteMessage(const Text& fileName, const Text& computedDigest) {
    return concatText({fileName, "\r\n", computedDigest, "\r\n", "安装程序不完整！无法安装，请重新下载！"});
}

// The blank line stands where incompleteMessage shows the digest; here the digest was correct.
Text damagedMessage(const Text& fileName) {
    return concatText({fileName, "\r\n", "\r\n", "安装程序已经损坏！无法安装，请重新下载！"});
}

}  // namespace gbsetup
