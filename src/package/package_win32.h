// The installer's own package, read from its executable file, and the texts that refuse it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "package/owned_handle_win32.h"
#include "package/package.h"

namespace gbsetup {

// The running program's full path through the wide API, so that a folder name outside the
// ANSI code page survives, with room for long paths; empty when it cannot be read.
std::wstring ownExecutablePath();

// The running program's file name, without its folder, as the ANSI functions give it
// (the incomplete-installer box shows it). Read once at start-up.
Text executableFileName();

// The running program's full path as the ANSI functions give it; read once.
const Text& executablePath();

// A file mapping seen through one view at a time, each at an allocation-granularity offset:
// what a 32-bit process can do when one view of the whole file finds no room. The mapping
// must outlive it.
class MappedWindows : public ByteWindows {
public:
    static constexpr std::size_t kWindowSize = 64 * 1024 * 1024;

    MappedWindows(HANDLE mapping, std::size_t size, std::size_t windowSize = kWindowSize);
    ~MappedWindows() override;
    MappedWindows(const MappedWindows&) = delete;
    MappedWindows& operator=(const MappedWindows&) = delete;

    std::size_t size() const override { return size_; }
    std::size_t windowSize() const override { return windowSize_; }
    ByteView view(std::size_t offset, std::size_t length) override;

private:
    HANDLE mapping_;
    std::size_t size_;
    std::size_t windowSize_;
    std::size_t granularity_ = 0x10000;
    OwnedView view_;
};

// The file at a path, held without delete sharing and mapped read-only, when it is the
// running program's own image (package/own_image.h); no bytes when it is another file.
// Mapped in one view when there is room for it, else window by window.
class RunningImageFile {
public:
    explicit RunningImageFile(const std::wstring& path);
    ~RunningImageFile();
    RunningImageFile(const RunningImageFile&) = delete;
    RunningImageFile& operator=(const RunningImageFile&) = delete;

    // The whole file in one view; empty when it is mapped by windows.
    ByteView bytes() const;
    // The whole file, by one view or by windows.
    ByteWindows& file();

private:
    class Held;
    std::unique_ptr<Held> held_;
};

// The running program's own file, held and mapped for as long as this object lives, and the
// package appended to it (empty if none, or if the file at its path is no longer the running
// program). The program makes one at its start for its whole run.
class OwnImage {
public:
    OwnImage();
    OwnImage(const OwnImage&) = delete;
    OwnImage& operator=(const OwnImage&) = delete;

    ByteWindows& file() { return image_.file(); }
    ByteWindows& package() { return package_; }

private:
    RunningImageFile image_;
    WindowsPart package_;
};

// The texts of the two refusal messages, for a package read as Incomplete or Damaged.
Text incompleteMessage(const Text& fileName, const Text& computedDigest);
Text damagedMessage(const Text& fileName);
extern const char* const kRefusalTitle;

}  // namespace gbsetup
