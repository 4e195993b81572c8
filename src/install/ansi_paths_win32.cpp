/*
 * Opens paths through the ANSI file calls and creates folders through createInstallationFolder;
 * extractArchive hands a fresh AnsiPaths to the extraction for each call.
 */
#include "install/ansi_paths_win32.h"

#include "install/folder_access_win32.h"

namespace gbsetup {

HANDLE AnsiPaths::open(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

bool AnsiPaths::createFolder(const Text& path) {
    // The flag, not an empty list, records that the folders were read, so an empty result is not
    // looked up again.
    if (!programFilesRead_) {
        programFiles_ = programFilesFolders();
        programFilesRead_ = true;
    }
    return createInstallationFolder(path, programFiles_);
}

ExtractionResult extractArchive(ArchiveReader& archive, const Text& destinationFolder,
                                const ProgressHandler& onProgress) {
    Win32DestinationFiles files(std::make_unique<AnsiPaths>());
    return extractArchiveWith(archive, files, destinationFolder, onProgress);
}

}  // namespace gbsetup
