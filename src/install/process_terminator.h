// Ends the running processes that the package names, before the archive is written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "package/text.h"

namespace gbsetup {

// One running process as the system's process snapshot lists it.
struct ProcessEntry {
    std::uint32_t processId;
    Text exeFileName;  // the executable's file name without its folder
};

// The entries to end, in order: for each name of the comma-separated list and, within it,
// for each entry whose file name equals the name byte for byte. Empty names match
// nothing; ownProcessId is never chosen; a name listed twice chooses its entries twice.
std::vector<ProcessEntry> processesToEndIn(const std::vector<ProcessEntry>& snapshot, const Text& processesToEnd,
                                           std::uint32_t ownProcessId);

// True when imagePath, the full path of an opened process's executable, ends in the
// snapshot's file name: its part after the last backslash equals exeFileName byte for byte.
bool runsExecutable(const Text& imagePath, const Text& exeFileName);

// A process opened to be ended, held until its owner lets it go.
class OpenedProcess {
public:
    virtual ~OpenedProcess() = default;
    virtual Text imagePath() = 0;  // empty when it cannot be read
    virtual void terminate() = 0;
};

class RunningProcesses {
public:
    virtual ~RunningProcesses() = default;
    virtual std::vector<ProcessEntry> snapshot() = 0;
    // Null when the process cannot be opened both to read its image path and to end it.
    virtual std::unique_ptr<OpenedProcess> open(std::uint32_t processId) = 0;
};

// Takes one snapshot and ends each chosen process, once opened, only if it still runs the
// snapshot's executable: between the snapshot and the opening its identifier may have been
// given to another process. Reports nothing and does not wait for the ends. A list that names
// no process takes no snapshot.
void endListedProcesses(const Text& processesToEnd, std::uint32_t ownProcessId, RunningProcesses& processes);

}  // namespace gbsetup
