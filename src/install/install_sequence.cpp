#include "install/install_sequence.h"

#include <set>

#include "install/uninstall_record.h"
#include "install/written_entries.h"
#include "install/zip_names.h"

namespace gbsetup {
namespace {

constexpr std::int32_t kPauseAfterEndingProcesses = 3000;
constexpr std::int32_t kPauseAfterLaunch = 1000;

// Each step first looks whether the window is still there: a closed window ends the run.
class Run {
public:
    explicit Run(InstallWindow& window) : window_(window) {}

    bool stillOpen() { return !window_.closed(); }
    SequenceEnd end() { return stillOpen() ? SequenceEnd::Finished : SequenceEnd::WindowClosed; }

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

// The folder proposed from an earlier installation's entry may be its short form.
bool sameFolder(const Text& a, const Text& b, InstallSteps& steps) {
    if (samePath(a, b)) return true;
    const Text shortA = steps.shortPath(a);
    return !shortA.empty() && samePath(shortA, steps.shortPath(b));
}

// The earlier paths the later ones do not name again, then the later ones.
std::vector<Text> mergedPaths(const std::vector<Text>& earlier, const std::vector<Text>& later) {
    std::set<Text> named;
    for (const Text& path : later) named.insert(pathCompareKey(path));
    std::vector<Text> merged;
    for (const Text& path : earlier) {
        if (named.count(pathCompareKey(path)) == 0) merged.push_back(path);
    }
    merged.insert(merged.end(), later.begin(), later.end());
    return merged;
}

}  // namespace

Text temporaryArchivePath(const Text& targetFolder, const Text& softwareName) {
    return concatText({targetFolder, softwareName, "安装包文件.zip"});
}

bool keepsArchiveInTargetFolder(const Text& softwareName) {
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
    if (target) archive = steps.writeTemporaryArchive(archivePath, settings.archiveBytes);
    state.succeeded = archive ? 1 : 0;
    if (state.succeeded != 1) {
        if (run.log("正在提取文件失败！") && run.logFailureHints(settings.errorWebPage)) {
            window.openWebPage(settings.errorWebPage);
        }
        return run.end();
    }

    // From here on the archive is on disk, and every way out deletes it.
    if (run.log("正在提取文件。。。") && run.log("正在解压文件。。。") && run.stillOpen()) {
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
    const Text folder = concatText({state.targetFolder, name});
    const Text uninstaller = concatText({folder, "\\", kUninstallerFileName});
    UninstallRecord record;
    record.softwareName = name;
    record.installFolder = state.targetFolder;
    record.processesToEnd = settings.processesToEnd;
    ShortcutPlan shortcut;
    if (planShortcut(settings.desktopShortcut, name, state.targetFolder, steps.desktopFolder(), shortcut) &&
        shortcut.targetPath.size() > state.targetFolder.size()) {
        record.shortcutPath = shortcut.linkPath;
        const std::vector<Text> target = relativeTo(state.targetFolder, {shortcut.targetPath});
        if (!target.empty()) record.shortcutTarget = target.front();
    }
    // The uninstaller is written after the extraction: an archive member of that name is its own.
    const Text ownName = concatText({name, "\\", kUninstallerFileName});
    for (const Text& file : relativeTo(state.targetFolder, state.written.files)) {
        if (!textEquals(file, ownName)) record.files.push_back(file);
    }
    record.folders = relativeTo(state.targetFolder, state.written.createdFolders);
    const RecordReading earlier = steps.readUninstaller(uninstaller);
    if (earlier.verdict == RecordVerdict::Accepted && textEquals(earlier.record.softwareName, name) &&
        sameFolder(earlier.record.installFolder, state.targetFolder, steps)) {
        record.files = mergedPaths(earlier.record.files, record.files);
        record.folders = mergedPaths(earlier.record.folders, record.folders);
    }

    bool created = false;
    ByteBuffer recordBytes;
    std::string unused;
    // A name that is not one safe file name has no folder and no entry of its own.
    bool registered =
        !name.empty() && checkComponent(name).problem == NameProblem::None && steps.prepareFolder(folder, created);
    if (registered && created) record.folders.push_back(name);
    registered = registered && writeUninstallRecord(record, recordBytes, unused) &&
                 steps.writeUninstaller(uninstaller, recordBytes);
    if (registered) {
        InstallationFacts facts;
        facts.softwareName = name;
        facts.publisher = options.publisher;
        facts.version = options.version;
        facts.installFolder = concatText({folder, "\\"});
        facts.uninstallCommand = uninstallCommand(state.targetFolder, name, steps.shortPath(state.targetFolder));
        LaunchPlan launch;
        if (planLaunch(
                state.targetFolder, settings.runAfterInstall,
                [&steps](const Text& path) { return steps.isExistingFile(path); }, launch)) {
            facts.iconPath = launch.programPath;
        }
        facts.writtenBytes = state.written.bytes;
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
    if (planShortcut(settings.desktopShortcut, settings.softwareName, state.targetFolder, steps.desktopFolder(),
                     shortcut)) {
        steps.createShellLink(shortcut);
    }
    if (!startProgram) {
        run.log("安装成功！");
        return run.end();
    }
    if (!run.log("安装成功！正在打开软件主程序！") || !run.stillOpen()) return SequenceEnd::WindowClosed;
    window.hide();
    LaunchPlan launch;
    if (planLaunch(
            state.targetFolder, settings.runAfterInstall,
            [&steps](const Text& path) { return steps.isExistingFile(path); }, launch)) {
        steps.runProgram(launch);
    }
    window.pauseWithEvents(kPauseAfterLaunch);
    return run.end();
}

}  // namespace gbsetup
