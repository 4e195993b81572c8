// Ends the running processes that the package names, before the archive is written.
#pragma once

#include <cstdint>
#include <vector>

#include "package/text.h"

namespace gbsetup {

// One running process as the system's process snapshot lists it.
struct ProcessEntry {
    std::uint32_t processId;
    Text exeFileName;  // the executable's file name without its folder
};

// The ids to end, in order: for each name of the comma-separated list and, within it,
// for each entry whose file name equals the name byte for byte. Empty names match
// nothing; ownProcessId is never chosen; a name listed twice chooses its entries twice.
std::vector<std::uint32_t> processesToEndIn(const std::vector<ProcessEntry>& snapshot,
                                            const Text& processesToEnd, std::uint32_t ownProcessId);

// Ends every running process chosen from one snapshot, except the installer itself
// (programState().ownProcessId). Reports nothing and does not wait for the ends.
void endListedProcesses(const Text& processesToEnd);

}  // namespace gbsetup
