#include "install/install_win32.h"

#include <windows.h>

#include "app/program.h"
#include "install/extract_win32.h"
#include "install/install_files_win32.h"
#include "install/install_sequence.h"
#include "install/launch_win32.h"
#include "install/process_terminator.h"
#include "install/shortcut_win32.h"
#include "window/window_services.h"

namespace gbsetup {
namespace {

class PlatformSteps : public InstallSteps {
public:
    bool windowClosed() override { return gbsetup::mainWindowClosed(); }
    void appendLogLine(const Text& line) override { gbsetup::appendLogLine(line); }
    void pauseWithEvents(std::int32_t milliseconds) override { gbsetup::pauseWithEvents(milliseconds); }
    void openWebPage(const Text& address) override { gbsetup::openWebPage(address); }
    void hideMainWindow() override { gbsetup::hideMainWindow(); }

    void endListedProcesses(const Text& processesToEnd) override { gbsetup::endListedProcesses(processesToEnd); }
    std::unique_ptr<HeldFolder> holdFolder(const Text& folder) override { return gbsetup::holdFolder(folder); }
    std::unique_ptr<TemporaryArchive> writeTemporaryArchive(const Text& path, ByteView bytes) override {
        return gbsetup::writeTemporaryArchive(path, bytes);
    }
    ExtractionResult extractArchive(ArchiveReader& archive, const Text& destinationFolder) override {
        return gbsetup::extractArchive(archive, destinationFolder, [](const ExtractionProgress& progress) {
            setInstallProgress(progress.percent);
            return ProgressAnswer::None;
        });
    }

    Text desktopFolder() override { return gbsetup::desktopFolder(); }
    int createShellLink(const ShortcutPlan& shortcut) override {
        return gbsetup::createShellLink(shortcut.linkPath, shortcut.targetPath, shortcut.description);
    }
    bool isExistingFile(const Text& path) override { return gbsetup::isExistingFile(path); }
    int runProgram(const LaunchPlan& launch) override { return gbsetup::runProgram(launch); }
};

}  // namespace

void runInstallSequence(const Text& targetFolder) {
    PlatformSteps steps;
    ProgramState& program = programState();
    if (runInstallSequence(targetFolder, program.settings, steps, program.install) == SequenceEnd::WindowClosed) {
        exitProgram(0);
    }
}

void createShortcutAndLaunch() {
    PlatformSteps steps;
    createShortcutAndLaunch(programState().settings, programState().install, steps);
    exitProgram(0);
}

}  // namespace gbsetup
