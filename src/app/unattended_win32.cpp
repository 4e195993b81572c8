#include "app/unattended_win32.h"

#include <windows.h>
#include <ole2.h>

#include <string>

#include "install/install_sequence.h"
#include "install/install_win32.h"
#include "install/process_terminator_win32.h"
#include "install/shortcut_win32.h"
#include "install/uninstall_sequence.h"
#include "install/uninstall_win32.h"
#include "package/owned_handle_win32.h"
#include "package/package_win32.h"
#include "target/target_folder_win32.h"

namespace gbsetup {
namespace {

[[noreturn]] void endWith(ExitCode code) {
    OleUninitialize();
    ExitProcess(static_cast<UINT>(code));
}

// The installer's texts are GBK whatever the system's code page.
constexpr UINT kGbkCodePage = 936;

std::string utf8FromGbk(const Text& text) {
    if (text.empty()) return std::string();
    const int wideLength = MultiByteToWideChar(kGbkCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wideLength <= 0) return std::string();
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(kGbkCodePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

// The folder in the ANSI code page, as every file function of the installer takes it; false
// when a character has no form there.
bool ansiFromWide(const std::wstring& wide, Text& ansi) {
    BOOL lost = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, &lost);
    if (length <= 0 || lost) return false;
    ansi.assign(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &ansi[0], length,
                        nullptr, &lost);
    return !lost && ansi.find('\0') == Text::npos;
}

// The install's log lines go to a file, one per line; nothing is shown, opened or waited on.
class LogFileWindow : public InstallWindow {
public:
    explicit LogFileWindow(HANDLE file) : file_(file) {}
    bool closed() override { return false; }
    void appendLogLine(const Text& line) override {
        if (!file_.isValid()) return;
        const std::string bytes = utf8FromGbk(line) + "\r\n";
        DWORD written = 0;
        WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
    void pauseWithEvents(std::int32_t milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }
    void setProgress(std::int32_t) override {}
    void openWebPage(const Text&) override {}
    void hide() override {}

private:
    OwnedHandle file_;
};

class SystemUninstallSteps : public UninstallSteps {
public:
    explicit SystemUninstallSteps(const Text& title) : title_(title) {}
    bool confirm(const Text& question) override {
        return MessageBoxA(nullptr, question.c_str(), title_.c_str(), MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL) ==
               IDYES;
    }
    void endListedProcesses(const Text& processesToEnd) override {
        gbsetup::endListedProcesses(processesToEnd, GetCurrentProcessId());
    }
    bool removeFile(const Text& path) override { return removeFileItself(path); }
    FolderRemoval removeEmptyFolder(const Text& path) override { return removeEmptyFolderItself(path); }
    Text shortcutTarget(const Text& linkPath) override { return shellLinkTarget(linkPath); }
    bool removeUninstallEntry(const Text& softwareName) override { return gbsetup::removeUninstallEntry(softwareName); }
    bool scheduleOwnRemoval(const Text& uninstallerPath, const Text& folder) override {
        return removeAtNextStart(uninstallerPath, folder);
    }
    void showClosingBox(const Text& message) override {
        MessageBoxA(nullptr, message.c_str(), title_.c_str(), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    }

private:
    Text title_;
};

}  // namespace

void runUnattendedInstall(const InstallerCommand& command, const InstallerOptions& options) {
    if (command.mode != InstallerCommand::Mode::Unattended) endWith(ExitCode::BadCommandLine);
    Text folder;
    if (!command.targetFolder.empty() && !ansiFromWide(command.targetFolder, folder)) endWith(ExitCode::BadCommandLine);
    HANDLE log = INVALID_HANDLE_VALUE;
    if (!command.logFile.empty()) {
        log = CreateFileW(command.logFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log == INVALID_HANDLE_VALUE) endWith(ExitCode::BadCommandLine);
    }
    LogFileWindow window(log);
    PackageReading reading = readPackage(ownPackage());
    if (reading.verdict != PackageVerdict::Accepted) endWith(ExitCode::Refused);
    const InstallerSettings& settings = reading.settings;
    if (folder.empty()) folder = proposeTargetFolder(settings.softwareName);

    InstallState state;
    SystemInstallSteps steps(window, GetCurrentProcessId());
    // A deployment names a folder that may not exist yet; the window's user picks an existing one.
    bool created = false;
    steps.prepareFolder(folder, created);
    runInstallSequence(folder, settings, window, steps, state);
    if (state.succeeded != 1) endWith(ExitCode::Failed);
    if (options.uninstaller) registerInstallation(settings, options, state, window, steps);
    createShortcutAndLaunch(settings, state, window, steps, false);
    endWith(ExitCode::Done);
}

void runUninstaller(const RecordReading& reading, const UninstallerCommand& command) {
    if (!command.valid) endWith(ExitCode::BadCommandLine);
    if (reading.verdict != RecordVerdict::Accepted) {
        if (!command.silent) {
            MessageBoxA(nullptr, damagedRecordMessage().c_str(), kRefusalTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
        }
        endWith(ExitCode::Refused);
    }
    SystemUninstallSteps steps(reading.record.softwareName);
    const UninstallOutcome outcome = runUninstall(reading.record, executablePath(), command.silent, steps);
    endWith(outcome.exitCode == 0 ? ExitCode::Done : ExitCode::Failed);
}

}  // namespace gbsetup
