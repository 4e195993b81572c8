#include "install/process_terminator.h"

namespace gbsetup {

std::vector<std::uint32_t> processesToEndIn(const std::vector<ProcessEntry>& snapshot,
                                            const Text& processesToEnd, std::uint32_t ownProcessId) {
    std::vector<std::uint32_t> chosen;
    for (const Text& name : splitText(processesToEnd, ",")) {
        if (textEquals(name, Text())) continue;
        for (const ProcessEntry& entry : snapshot) {
            if (textEquals(entry.exeFileName, name) && entry.processId != ownProcessId) {
                chosen.push_back(entry.processId);
            }
        }
    }
    return chosen;
}

}  // namespace gbsetup
