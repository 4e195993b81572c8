/*
 * Runs the install without a window, and the uninstaller, each to an exit code. The install goes
 * through the same sequence as the windowed one: LogFileWindow stands in for the window and turns
 * its calls into log lines or nothing. The uninstaller takes two processes, because Windows does
 * not let a running program delete its own file: the first checks its record and removes what it
 * names through SystemUninstallSteps, and a copy started with /REMOVE= then removes the first
 * one's file.
 */
#include "app/unattended_win32.h"

#include <windows.h>

#include <string>
#include <utility>

#include "archive/zip_names.h"
#include "install/install_files_win32.h"
#include "install/install_sequence.h"
#include "install/install_win32.h"
#include "install/process_terminator_win32.h"
#include "install/shortcut_win32.h"
#include "install/uninstall_sequence.h"
#include "install/uninstall_win32.h"
#include "package/file_names_win32.h"
#include "package/owned_handle_win32.h"
#include "package/package_win32.h"
#include "package/text_conversion_win32.h"
#include "target/target_folder_win32.h"

namespace gbsetup {
namespace {

// The install's log lines go to a file, one per line; nothing is shown, opened or waited on.
class LogFileWindow : public InstallWindow {
public:
    // An invalid handle is allowed and stands for "no log": appendLogLine then does nothing.
    explicit LogFileWindow(OwnedHandle file) : file_(std::move(file)) {}
    bool closed() override { return false; }
    void appendLogLine(const Text& line) override {
        if (!file_.isValid()) return;
        std::wstring wide;
        std::string bytes;
        // Lines come in GBK and reach UTF-8 by way of UTF-16. One that cannot be converted leaves
        // a blank line in the log, not half a text.
        if (!wideFromCodePage(kGbkCodePage, line, wide) || !codePageFromWide(CP_UTF8, wide, bytes)) bytes.clear();
        bytes += "\r\n";
        DWORD written = 0;
        // The result is not looked at: a full disk costs log lines, not the installation.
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
    SystemUninstallSteps(const Text& title, ByteWindows& ownImage) : title_(title), ownImage_(ownImage) {}
    bool confirm(const Text& question) override {
        // Anything but Yes means no, also the 0 that MessageBoxA returns when it cannot show the
        // box.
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
    bool removeUninstallerAfterExit(bool alsoItsFolder) override {
        // The process number is known only inside startRemovalCopy, so the arguments are built in
        // a callback.
        return startRemovalCopy(ownImage_, [alsoItsFolder](std::uintptr_t process) {
            return removalCopyArguments(process, alsoItsFolder);
        });
    }
    void showClosingBox(const Text& message) override {
        MessageBoxA(nullptr, message.c_str(), title_.c_str(), MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    }

private:
    Text title_;
    ByteWindows& ownImage_;
};

}  // namespace

ExitCode runUnattendedInstall(const InstallerCommand& command, const InstallerOptions& options, OwnImage& image) {
    // Mode::Bad arrives here too: runMode passes on every mode but Window.
    if (command.mode != InstallerCommand::Mode::Unattended) return ExitCode::BadCommandLine;
    Text folder;
    // The folder in the ANSI code page, as every file function of the installer takes it.
    if (!codePageFromWide(CP_ACP, command.targetFolder, folder)) return ExitCode::BadCommandLine;
    // The log may be named in a folder other users can write: it is never written through a link.
    OwnedHandle log;
    if (!command.logFile.empty()) {
        Text logPath;
        if (!codePageFromWide(CP_ACP, command.logFile, logPath)) return ExitCode::BadCommandLine;
        // Opened before the package is read, so a log that cannot be made ends the run with
        // nothing installed.
        log = createFileInHeldFolders(logPath);
        if (!log.isValid()) return ExitCode::BadCommandLine;
    }
    LogFileWindow window(std::move(log));
    PackageReading reading = readPackage(image.package());
    if (reading.verdict != PackageVerdict::Accepted) return ExitCode::Refused;
    // Refers into reading, which therefore has to live until the end of the function.
    const InstallerSettings& settings = reading.settings;
    // Has to wait for the package, since the proposal is made from the software's name.
    if (folder.empty()) folder = proposeTargetFolder(settings.softwareName);

    InstallState state;
    SystemInstallSteps steps(window, GetCurrentProcessId(), image.file());
    // A deployment names a folder that may not exist yet; the window's user picks an existing one.
    bool created = false;
    // The outcome is not checked here; state.succeeded decides after the sequence.
    steps.prepareFolder(folder, created);
    runInstallSequence(folder, settings, window, steps, state);
    // Leaves before the uninstall entry and the shortcut are made, so a failed install gets
    // neither.
    if (state.succeeded != 1) return ExitCode::Failed;
    if (options.uninstaller) registerInstallation(settings, options, state, window, steps);
    // The false keeps the installed program from being started.
    createShortcutAndLaunch(settings, state, window, steps, false);
    return ExitCode::Done;
}

ExitCode runUninstaller(const MarkReading& mark, const UninstallerCommand& command, OwnImage& image) {
    if (!command.valid) return ExitCode::BadCommandLine;
    const bool markAccepted = mark.verdict == MarkVerdict::Accepted;
    // Comes before the record's check, which compares the running path with the recorded one and
    // would refuse the copy.
    if (command.removeAfter != 0) {
        const bool removed =
            markAccepted && removeEndedUninstaller(command.removeAfter, mark.softwareName, command.removeFolder);
        // Done whether or not the removal worked, so that a failure does not leave the copy behind
        // for good.
        removeThisCopyAtNextStart();
        return removed ? ExitCode::Done : ExitCode::Failed;
    }
    const RecordReading reading =
        markAccepted ? readInstalledRecord(mark.softwareName) : RecordReading{RecordVerdict::Damaged, "", {}};
    const UninstallRecord& record = reading.record;
    const bool accepted = reading.verdict == RecordVerdict::Accepted;
    // Only the uninstaller the record names removes anything: a copy of it elsewhere, or an
    // uninstaller of that name planted in another folder, finds no record of its own.
    const Text recorded = concatText({record.installFolder, record.softwareName, "\\", kUninstallerFileName});
    // A start through an 8.3 path such as C:\PROGRA~1 would not match the recorded text. If the
    // long form cannot be had, the path is compared as it is.
    const Text longForm = longPathOf(executablePath());
    const Text running = longForm.empty() ? executablePath() : longForm;
    if (!accepted || !textEquals(record.softwareName, mark.softwareName) || !samePath(running, recorded)) {
        if (!command.silent) {
            const Text message =
                reading.verdict == RecordVerdict::Damaged ? damagedRecordMessage() : missingRecordMessage();
            MessageBoxA(nullptr, message.c_str(), kRefusalTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
        }
        return ExitCode::Refused;
    }
    SystemUninstallSteps steps(record.softwareName, image.file());
    const UninstallOutcome outcome = runUninstall(record, command.silent, steps);
    return outcome.exitCode == 0 ? ExitCode::Done : ExitCode::Failed;
}

}  // namespace gbsetup
