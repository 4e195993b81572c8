// Archive extraction on the Windows file system.
#pragma once

#include <windows.h>

#include <memory>

#include "install/extract.h"
#include "install/extract_engine.h"

namespace gbsetup {

// Extracts every member of the ZIP file at archivePath into destinationFolder.
// 1: complete (or stopped by the handler); 0: failed; -1: an empty argument or no archive.
int extractArchive(const Text& archivePath, const Text& destinationFolder, const ProgressHandler& onProgress);

// A member's file on the Windows file system, taking ownership of the open handle: it takes
// the member's bytes, then its times (the MS-DOS time read as UTC, replaced by the extended
// timestamp's times where the member has them).
std::unique_ptr<OutputFile> memberOutputFile(HANDLE file);

}  // namespace gbsetup
