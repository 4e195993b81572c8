/*
 * Carries out an uninstall as an ordered run of calls on UninstallSteps, with the paths it removes
 * built from the record. Once the question is answered with yes, a step that fails does not stop
 * the later ones; it only makes the outcome incomplete. The uninstaller's own removal is asked for
 * last, since it can finish only after this process has ended.
 */
#include "install/uninstall_sequence.h"

#include <algorithm>

#include "archive/zip_names.h"

namespace gbsetup {
namespace {

// Counts separators: "bin" gives 0 and "bin\x64" gives 1, so sorting by descending depth puts a
// child before its parent.
int depth(const Text& relativePath) {
    return static_cast<int>(std::count(relativePath.begin(), relativePath.end(), '\\'));
}

}  // namespace

Text damagedRecordMessage() { return "卸载信息已经损坏！无法卸载，没有删除任何文件。"; }

Text missingRecordMessage() { return "找不到本程序的卸载信息！无法卸载，没有删除任何文件。"; }

UninstallOutcome runUninstall(const UninstallRecord& record, bool silent, UninstallSteps& steps) {
    UninstallOutcome outcome;
    const Text name = concatText({"“", record.softwareName, "”"});
    if (!silent && !steps.confirm(concatText({"确定要完全删除 ", name, " 及其所有组件吗？"}))) return outcome;
    outcome.confirmed = true;

    steps.endListedProcesses(record.processesToEnd);
    bool complete = true;
    for (auto file = record.files.rbegin(); file != record.files.rend(); ++file) {
        // The call stands left of && so that it still runs after an earlier failure.
        complete = steps.removeFile(memberDestinationPath(record.installFolder, *file)) && complete;
    }
    std::vector<Text> folders = record.folders;
    // Folders of equal depth may come in any order, since neither can hold the other.
    std::sort(folders.begin(), folders.end(), [](const Text& a, const Text& b) { return depth(a) > depth(b); });
    const Text ownFolder = concatText({record.installFolder, record.softwareName});
    bool ownFolderCreated = false;
    for (const Text& folder : folders) {
        const Text path = memberDestinationPath(record.installFolder, folder);
        if (samePath(path, ownFolder)) {
            ownFolderCreated = true;  // it still holds the uninstaller: removed with it
            continue;
        }
        // NotEmpty still counts as complete; only Failed does not.
        complete = steps.removeEmptyFolder(path) != FolderRemoval::Failed && complete;
    }
    if (!record.shortcutPath.empty()) {
        const Text target = steps.shortcutTarget(record.shortcutPath);
        // A shortcut the user has since pointed elsewhere is theirs now.
        if (samePath(target, memberDestinationPath(record.installFolder, record.shortcutTarget))) {
            complete = steps.removeFile(record.shortcutPath) && complete;
        }
    }
    complete = steps.removeUninstallEntry(record.softwareName) && complete;
    complete = steps.removeUninstallerAfterExit(ownFolderCreated) && complete;

    outcome.complete = complete;
    outcome.exitCode = complete ? 0 : 1;
    if (!silent) {
        steps.showClosingBox(
            complete ? concatText({name, " 已成功地从您的计算机中删除。"})
                     : concatText({name, " 已删除，但有些文件未能删除，请手动删除：", record.installFolder}));
    }
    return outcome;
}

}  // namespace gbsetup
