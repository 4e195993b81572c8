// Archive extraction on the Windows file system.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "archive/extract.h"
#include "archive/extract_engine.h"
#include "package/owned_handle_win32.h"

namespace gbsetup {

// Reads an archive through an open handle with positioned reads; closes it when destroyed.
class Win32ArchiveReader : public ArchiveReader {
public:
    explicit Win32ArchiveReader(HANDLE file) : file_(file) {}
    HANDLE handle() const { return file_.get(); }
    std::uint64_t size() override;
    std::int64_t readAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t length) override;

private:
    OwnedHandle file_;
};

// How the destination's paths reach the file system: the ANSI functions in the installer,
// the wide ones (from GBK) in the packer.
class Win32Paths {
public:
    virtual ~Win32Paths() = default;
    // CreateFile, with no security attributes and no template.
    virtual HANDLE open(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) = 0;
    virtual bool createFolder(const Text& path) = 0;
    // The code page the paths are in.
    virtual const LeadBytes& leadBytes() const = 0;
};

// The destination on a Windows file system. Entered folders are held open without delete
// sharing until it is destroyed: Windows then refuses to rename or remove them, so no level
// can be swapped for a junction after it was checked. Members are written through handles
// opened on the name itself, never through a link.
class Win32DestinationFiles : public DestinationFiles {
public:
    explicit Win32DestinationFiles(std::unique_ptr<Win32Paths> paths) : paths_(std::move(paths)) {}

    const LeadBytes& pathLeadBytes() const override { return paths_->leadBytes(); }
    PathKind kindAt(const Text& path) override;
    FolderEntry enterFolder(const Text& path, bool createMissing) override;
    std::unique_ptr<OutputFile> createFile(const Text& path) override;

private:
    HANDLE openFolder(const Text& path);
    std::unique_ptr<OutputFile> createNewFile(const Text& path);

    std::unique_ptr<Win32Paths> paths_;
    std::map<Text, OwnedHandle> entered_;
};

}  // namespace gbsetup
