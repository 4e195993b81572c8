// Archive extraction on the Windows file system.
#pragma once

#include "install/extract.h"

namespace gbsetup {

// Extracts every member of the ZIP file at archivePath into destinationFolder.
// 1: complete (or stopped by the handler); 0: failed; -1: an empty argument or no archive.
int extractArchive(const Text& archivePath, const Text& destinationFolder, const ProgressHandler& onProgress);

}  // namespace gbsetup
