/*
 * Carries out an installation in three stages that share one InstallState. runInstallSequence
 * comes first: it writes the package's archive into the target folder, extracts it, and fills in
 * the target folder, the written paths and whether the software's folder was trusted.
 * registerInstallation turns that state into an uninstall record, an uninstaller and an uninstall
 * entry, and createShortcutAndLaunch uses its target folder for the shortcut and the program
 * start. Effects on the system go through InstallSteps or the window, and Run checks for a closed
 * window before each log line.
 */
#include "install/install_sequence.h"

#include <set>

#include "archive/zip_names.h"
#include "install/uninstall_record.h"
#include "install/written_entries.h"
#include "package/uninstaller_mark.h"

namespace gbsetup {
namespace {

// In milliseconds. The window can be closed during either pause, so its state is looked at again
// after each.
constexpr std::int32_t kPauseAfterEndingProcesses = 3000;
constexpr std::int32_t kPauseAfterLaunch = 1000;

// Each step first looks whether the window is still there: a closed window ends the run.
class Run {
public:
    explicit Run(InstallWindow& window) : window_(window) {}

    bool stillOpen() { return !window_.closed(); }
    SequenceEnd end() { return stillOpen() ? SequenceEnd::Finished : SequenceEnd::WindowClosed; }

    // True tells only that the window was open before the line was added, so callers ask
    // stillOpen() again before a step that acts on the system.
    bool log(const Text& line) {
        if (!stillOpen()) return false;
        window_.appendLogLine(line);
        return true;
    }

    bool logFailureHints(const Text& errorWebPage) {
        return log("可能没有相应系统权限！") && log(concatText({"请尝试 [以管理员身份运行] 安装：", errorWebPage})) &&
               log("点击 [取消] 退出本次安装。");
    }

private:
    InstallWindow& window_;
};

// The same folder, also when one of them is written with short names.
bool sameFolder(const Text& a, const Text& b, InstallSteps& steps) {
    if (samePath(a, b)) return true;
    const Text longA = steps.longPath(a);
    // An empty longPath means the system cannot tell, and the folders then count as different.
    // Otherwise C:\PROGRA~1\App and C:\Program Files\App match if the first is the short name of
    // the second.
    return !longA.empty() && samePath(longA, steps.longPath(b));
}

// The earlier paths the later ones do not name again, then the later ones.
std::vector<Text> mergedPaths(const std::vector<Text>& earlier, const std::vector<Text>& later) {
    std::set<Text> named;
    // The later spelling wins: earlier {a, b} and later {b, c} give a, then b and c from the later
    // list.
    for (const Text& path : later) named.insert(pathCompareKey(path));
    std::vector<Text> merged;
    for (const Text& path : earlier) {
        if (named.count(pathCompareKey(path)) == 0) merged.push_back(path);
    }
    merged.insert(merged.end(), later.begin(), later.end());
    return merged;
}

// A software name that is one safe file name gets a folder of its own in the target folder.
bool isOwnFolderName(const Text& softwareName) {
    return !softwareName.empty() && checkComponent(softwareName).problem == NameProblem::None;
}

}  // namespace

Text temporaryArchivePath(const Text& targetFolder, const Text& softwareName) {
    return concatText({targetFolder, softwareName, "安装包文件.zip"});
}

bool keepsArchiveInTargetFolder(const Text& softwareName) {
    // With an empty folder in front, only the software name and the fixed ending are checked, as
    // one component.
    return checkComponent(temporaryArchivePath(Text(), softwareName)).problem == NameProblem::None;
}

SequenceEnd runInstallSequence(const Text& targetFolder, const InstallerSettings& settings, InstallWindow& window,
                               InstallSteps& steps, InstallState& state) {
    Run run(window);
    state.succeeded = 0;
    if (!run.log("正在准备安装。。。") || !run.stillOpen()) return SequenceEnd::WindowClosed;
    steps.endListedProcesses(settings.processesToEnd);
    window.pauseWithEvents(kPauseAfterEndingProcesses);
    state.targetFolder = withTrailingBackslash(targetFolder);
    if (!run.stillOpen()) return SequenceEnd::WindowClosed;

    const Text archivePath = temporaryArchivePath(state.targetFolder, settings.softwareName);
    // The folder is held until the archive is deleted and the extraction is over (the archive
    // is destroyed first), so that it cannot be swapped for a junction meanwhile.
    std::unique_ptr<HeldFolder> target;
    std::unique_ptr<TemporaryArchive> archive;
    if (keepsArchiveInTargetFolder(settings.softwareName)) target = steps.holdFolder(state.targetFolder);
    // Missing also stands for a name that gets no folder of its own, which does not stop the
    // installation; of the FolderTrust outcomes only Failed does.
    FolderTrust softwareFolder = FolderTrust::Missing;
    if (target && isOwnFolderName(settings.softwareName)) {
        softwareFolder = steps.secureSoftwareFolder(concatText({state.targetFolder, settings.softwareName}));
    }
    state.softwareFolderTrusted = softwareFolder == FolderTrust::Trusted;
    if (target && softwareFolder != FolderTrust::Failed) {
        archive = steps.writeTemporaryArchive(archivePath, settings.archiveBytes);
    }
    state.succeeded = archive ? 1 : 0;
    if (state.succeeded != 1) {
        if (run.log("正在提取文件失败！") && run.logFailureHints(settings.errorWebPage)) {
            window.openWebPage(settings.errorWebPage);
        }
        return run.end();
    }

    // From here on the archive is on disk, and every way out deletes it.
    if (run.log("正在提取文件。。。") && run.log("正在解压文件。。。") && run.stillOpen()) {
        // From 1 for the written archive back to 0, so that only a complete extraction counts as
        // success.
        state.succeeded = 0;
        const ExtractionResult result = steps.extractArchive(archive->reader(), state.targetFolder, state.written);
        state.succeeded = result == ExtractionResult::Complete ? 1 : 0;
        if (state.succeeded == 1) {
            run.log("正在解压完毕！");
        } else if (run.log(concatText({"正在解压文件失败！错误代码：", numberToText(static_cast<int>(result))})) &&
                   run.logFailureHints(settings.errorWebPage)) {
            window.openWebPage(settings.errorWebPage);
        }
    }
    archive->remove();
    return run.end();
}

bool registerInstallation(const InstallerSettings& settings, const InstallerOptions& options, const InstallState& state,
                          InstallWindow& window, InstallSteps& steps) {
    const Text& name = settings.softwareName;
    // The folder as its user knows it, also when it was given with short names.
    const Text longTarget = steps.longPath(state.targetFolder);
    const Text target = longTarget.empty() ? state.targetFolder : withTrailingBackslash(longTarget);
    const Text folder = concatText({target, name});
    UninstallRecord record;
    record.softwareName = name;
    record.installFolder = target;
    record.processesToEnd = settings.processesToEnd;
    ShortcutPlan shortcut;
    if (planShortcut(settings.desktopShortcut, name, state.targetFolder, steps.desktopFolder(), shortcut) &&
        shortcut.targetPath.size() > state.targetFolder.size()) {
        record.shortcutPath = shortcut.linkPath;
        // Cut from the same spelling of the target folder that planShortcut was given; the long
        // form in target might not match as a prefix.
        const std::vector<Text> shortcutTarget = relativeTo(state.targetFolder, {shortcut.targetPath});
        if (!shortcutTarget.empty()) record.shortcutTarget = shortcutTarget.front();
    }
    // The uninstaller is written after the extraction: an archive member of that name is its own.
    const Text uninstallerName = concatText({name, "\\", kUninstallerFileName});
    for (const Text& file : relativeTo(state.targetFolder, state.written.files)) {
        if (!textEquals(file, uninstallerName)) record.files.push_back(file);
    }
    record.folders = relativeTo(state.targetFolder, state.written.createdFolders);
    // A name that is not one safe file name has no folder and no entry of its own.
    const bool ownName = isOwnFolderName(name);
    const RecordReading earlier = ownName ? steps.readInstalledRecord(name) : RecordReading();
    // Recorded paths are relative to the install folder, so a record from D:\Old must not be
    // merged for D:\New: its App\a.dll would then mean D:\New\App\a.dll. The folder must also have
    // been Trusted before this run, as others could otherwise have put files there under the
    // recorded names.
    if (state.softwareFolderTrusted && earlier.verdict == RecordVerdict::Accepted &&
        textEquals(earlier.record.softwareName, name) && sameFolder(earlier.record.installFolder, target, steps)) {
        record.files = mergedPaths(earlier.record.files, record.files);
        record.folders = mergedPaths(earlier.record.folders, record.folders);
    }

    bool created = false;
    InstallationFacts facts;
    std::string unused;
    bool registered = ownName && steps.prepareFolder(folder, created);
    // Has to come before writeUninstallRecord, which turns the record into bytes. The folder is
    // added only when prepareFolder made it; one that was there already is not claimed here.
    if (registered && created) record.folders.push_back(name);
    registered = registered && writeUninstallRecord(record, facts.record, unused) &&
                 steps.writeUninstaller(concatText({folder, "\\", kUninstallerFileName}), uninstallerMark(name));
    if (registered) {
        facts.softwareName = name;
        facts.publisher = options.publisher;
        facts.version = options.version;
        facts.installFolder = concatText({folder, "\\"});
        LaunchPlan launch;
        // Plans the launch without starting anything, just to find the program whose icon the
        // entry shows.
        if (planLaunch(
                target, settings.runAfterInstall, [&steps](const Text& path) { return steps.isExistingFile(path); },
                launch)) {
            facts.iconPath = launch.programPath;
        }
        facts.writtenBytes = state.written.bytes;
        // Written last, so a failed uninstaller leaves no new entry pointing at it.
        registered = steps.writeUninstallEntry(name, uninstallValues(facts));
    }
    if (!registered) Run(window).log("写入卸载信息失败！");
    return registered;
}

SequenceEnd createShortcutAndLaunch(const InstallerSettings& settings, const InstallState& state, InstallWindow& window,
                                    InstallSteps& steps, bool startProgram) {
    Run run(window);
    if (!run.log("正在创建桌面快捷方式图标！") || !run.stillOpen()) return SequenceEnd::WindowClosed;
    ShortcutPlan shortcut;
    // True only when the link was really made; it decides below whether the user is sent to the
    // desktop or to the install folder.
    const bool hasShortcut = planShortcut(settings.desktopShortcut, settings.softwareName, state.targetFolder,
                                          steps.desktopFolder(), shortcut) &&
                             steps.createShellLink(shortcut) == 1;
    if (!startProgram) {
        run.log("安装成功！");
        return run.end();
    }
    if (!run.log("安装成功！正在打开软件主程序！") || !run.stillOpen()) return SequenceEnd::WindowClosed;
    window.hide();
    LaunchPlan launch;
    if (planLaunch(
            state.targetFolder, settings.runAfterInstall,
            [&steps](const Text& path) { return steps.isExistingFile(path); }, launch) &&
        steps.runProgram(launch) == StartOutcome::NoUserRoute) {
        run.log(hasShortcut ? "请从桌面快捷方式打开软件主程序！"
                            : concatText({"请从安装文件夹打开软件主程序：", launch.programPath}));
    }
    window.pauseWithEvents(kPauseAfterLaunch);
    return run.end();
}

}  // namespace gbsetup
