#include "install/process_terminator.h"

#include <algorithm>

#include "archive/zip_names.h"

namespace gbsetup {

std::vector<ProcessEntry> processesToEndIn(const std::vector<ProcessEntry>& snapshot, const Text& processesToEnd,
                                           std::uint32_t ownProcessId) {
    std::vector<ProcessEntry> chosen;
    for (const Text& name : splitText(processesToEnd, ",")) {
        if (textEquals(name, Text())) continue;
        for (const ProcessEntry& entry : snapshot) {
            if (textEquals(entry.exeFileName, name) && entry.processId != ownProcessId) chosen.push_back(entry);
        }
    }
    return chosen;
}

bool runsExecutable(const Text& imagePath, const Text& exeFileName) {
    return !textEquals(imagePath, Text()) && textEquals(fileNamePart(imagePath), exeFileName);
}

void endListedProcesses(const Text& processesToEnd, std::uint32_t ownProcessId, RunningProcesses& processes) {
    const std::vector<Text> names = splitText(processesToEnd, ",");
    if (std::all_of(names.begin(), names.end(), [](const Text& name) { return textEquals(name, Text()); })) return;
    for (const ProcessEntry& entry : processesToEndIn(processes.snapshot(), processesToEnd, ownProcessId)) {
        const std::unique_ptr<OpenedProcess> process = processes.open(entry.processId);
        if (process && runsExecutable(process->imagePath(), entry.exeFileName)) process->terminate();
    }
}

}  // namespace gbsetup
