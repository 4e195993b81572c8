// The installer's paths on Windows: the system's ANSI code page, and the installation's access
// list on every folder it creates.
#pragma once

#include <windows.h>

#include <vector>

#include "archive/extract_win32.h"

namespace gbsetup {

// Paths in the system's ANSI code page; the folders it creates get the installation's access
// list (createInstallationFolder).
class AnsiPaths : public Win32Paths {
public:
    const LeadBytes& leadBytes() const override { return systemLeadBytes(); }
    HANDLE open(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) override;
    bool createFolder(const Text& path) override;

private:
    std::vector<Text> programFiles_;  // read when the first folder is created
    bool programFilesRead_ = false;
};

// Extracts every member of the open archive into destinationFolder through AnsiPaths.
ExtractionResult extractArchive(ArchiveReader& archive, const Text& destinationFolder,
                                const ProgressHandler& onProgress);

}  // namespace gbsetup
