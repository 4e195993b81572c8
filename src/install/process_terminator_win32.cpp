#include "install/process_terminator.h"

#include <windows.h>
#include <tlhelp32.h>

#include "app/program.h"

namespace gbsetup {
namespace {

// The ANSI entry: 296 bytes in the 32-bit installer.
static_assert(sizeof(PROCESSENTRY32) == (sizeof(void*) == 4 ? 296 : 304));

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (isValid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool isValid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

std::vector<ProcessEntry> takeProcessSnapshot() {
    std::vector<ProcessEntry> entries;
    const Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.isValid()) return entries;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(PROCESSENTRY32);
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        const ByteView name(reinterpret_cast<const std::uint8_t*>(entry.szExeFile), sizeof entry.szExeFile);
        entries.push_back({entry.th32ProcessID, bytesToText(name)});
    }
    return entries;
}

}  // namespace

void endListedProcesses(const Text& processesToEnd) {
    const std::vector<std::uint32_t> chosen =
        processesToEndIn(takeProcessSnapshot(), processesToEnd, programState().ownProcessId);
    for (const std::uint32_t processId : chosen) {
        const Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
        if (process.isValid()) TerminateProcess(process.get(), 0);
    }
}

}  // namespace gbsetup
