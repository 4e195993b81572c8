/*
 * Picks the running processes whose file names are on a comma-separated list and ends them through
 * the RunningProcesses interface. The choice works on a snapshot alone; opening, checking again
 * and ending follow for one chosen entry at a time.
 */
#include "install/process_terminator.h"

#include <utility>

#include "archive/zip_names.h"

namespace gbsetup {

namespace {

// The list's names; an empty one names no process.
TextList listedNames(const Text& processesToEnd) {
    TextList names;
    for (Text& name : splitText(processesToEnd, ",")) {
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<ProcessEntry> entriesNamed(const std::vector<ProcessEntry>& snapshot, const TextList& names,
                                       std::uint32_t ownProcessId) {
    std::vector<ProcessEntry> chosen;
    for (const Text& name : names) {
        for (const ProcessEntry& entry : snapshot) {
            if (textEquals(entry.exeFileName, name) && entry.processId != ownProcessId) chosen.push_back(entry);
        }
    }
    return chosen;
}

}  // namespace

std::vector<ProcessEntry> processesToEndIn(const std::vector<ProcessEntry>& snapshot, const Text& processesToEnd,
                                           std::uint32_t ownProcessId) {
    return entriesNamed(snapshot, listedNames(processesToEnd), ownProcessId);
}

bool runsExecutable(const Text& imagePath, const Text& exeFileName) {
    // An image path that could not be read is empty and must not match, even if the snapshot's
    // name were empty too.
    return !textEquals(imagePath, Text()) && textEquals(fileNamePart(imagePath), exeFileName);
}

void endListedProcesses(const Text& processesToEnd, std::uint32_t ownProcessId, RunningProcesses& processes) {
    const TextList names = listedNames(processesToEnd);
    if (names.empty()) return;
    // The entries are copies, so the temporary snapshot need not live through the loop.
    for (const ProcessEntry& entry : entriesNamed(processes.snapshot(), names, ownProcessId)) {
        const std::unique_ptr<OpenedProcess> process = processes.open(entry.processId);
        // While the process is held open its identifier cannot pass to another one, so the process
        // checked here is the one that is ended.
        if (process && runsExecutable(process->imagePath(), entry.exeFileName)) process->terminate();
    }
}

}  // namespace gbsetup
