// The system's running processes, for the process terminator.
#pragma once

#include "install/process_terminator.h"

namespace gbsetup {

// The toolhelp snapshot (ANSI entries) and processes opened with PROCESS_TERMINATE and
// PROCESS_QUERY_LIMITED_INFORMATION, whose image path is read in the ANSI code page.
class SystemProcesses : public RunningProcesses {
public:
    std::vector<ProcessEntry> snapshot() override;
    std::unique_ptr<OpenedProcess> open(std::uint32_t processId) override;
};

// endListedProcesses over the system's processes.
void endListedProcesses(const Text& processesToEnd, std::uint32_t ownProcessId);

}  // namespace gbsetup
