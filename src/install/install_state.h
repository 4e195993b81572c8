// The outcome of the install sequence, read by the install button and the final stage.
#pragma once

#include <cstdint>
#include <vector>

#include "package/text.h"

namespace gbsetup {

// Full paths of what the extraction wrote: every file, and only the folders it created.
struct WrittenPaths {
    std::vector<Text> files;
    std::vector<Text> createdFolders;
    std::uint64_t bytes = 0;
};

struct InstallState {
    Text targetFolder;  // ends with a backslash once the sequence has run
    int succeeded = 0;  // 1 only after the archive was written and extracted
    // The software's folder was there before, and only administrators could change it: what it
    // held, such as an earlier installation's record, can be trusted.
    bool softwareFolderTrusted = false;
    WrittenPaths written;
};

}  // namespace gbsetup
