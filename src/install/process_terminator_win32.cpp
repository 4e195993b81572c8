/*
 * Implements the process terminator's interfaces with the toolhelp snapshot and process handles. A
 * snapshot becomes plain entries that hold no handle; opening one by its identifier yields an
 * object that owns its handle until it is destroyed.
 */
#include "install/process_terminator_win32.h"

#include <windows.h>
#include <tlhelp32.h>

#include "package/owned_handle_win32.h"

namespace gbsetup {
namespace {

// The ANSI entry: 296 bytes in the 32-bit installer.
static_assert(sizeof(PROCESSENTRY32) == (sizeof(void*) == 4 ? 296 : 304));

class SystemProcess : public OpenedProcess {
public:
    // Takes over the handle, which is closed with this object.
    explicit SystemProcess(HANDLE process) : process_(process) {}

    Text imagePath() override {
        char path[MAX_PATH * 4] = {};
        // Goes in as the buffer's capacity and comes back as the path's length without the NUL,
        // which is why the text is built from path and size.
        DWORD size = sizeof path;
        if (!QueryFullProcessImageNameA(process_.get(), 0, path, &size)) return Text();
        return Text(path, size);
    }
    void terminate() override { TerminateProcess(process_.get(), 0); }

private:
    const OwnedHandle process_;
};

}  // namespace

std::vector<ProcessEntry> SystemProcesses::snapshot() {
    std::vector<ProcessEntry> entries;
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // A failed snapshot gives an empty list, so no process is chosen and none is ended.
    if (!snapshot.isValid()) return entries;
    PROCESSENTRY32 entry{};
    // Process32First fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof(PROCESSENTRY32);
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        // The view spans the whole fixed field, not just the name in it, so finding the name's end
        // is left to bytesToText.
        const ByteView name(reinterpret_cast<const std::uint8_t*>(entry.szExeFile), sizeof entry.szExeFile);
        entries.push_back({entry.th32ProcessID, bytesToText(name)});
    }
    return entries;
}

std::unique_ptr<OpenedProcess> SystemProcesses::open(std::uint32_t processId) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    // OpenProcess reports failure as null, unlike the snapshot call above, which returns
    // INVALID_HANDLE_VALUE.
    if (process == nullptr) return nullptr;
    return std::unique_ptr<OpenedProcess>(new SystemProcess(process));
}

void endListedProcesses(const Text& processesToEnd, std::uint32_t ownProcessId) {
    SystemProcesses processes;
    endListedProcesses(processesToEnd, ownProcessId, processes);
}

}  // namespace gbsetup
