/*
 * Turns the package's shortcut setting into a link path, a target path and a description, with
 * defaults built from the software's name. Nothing is created here, and the plan is filled in only
 * after the names have passed their checks.
 */
#include "install/shortcut.h"

#include "archive/zip_names.h"

namespace gbsetup {
namespace {

Text itemOrDefault(const TextList& items, std::int32_t position, const Text& fallback) {
    // Positions count from 1, so the count is compared before the index is lowered by one. An item
    // that is there but empty falls back like a missing one.
    if (itemCount(items) >= position && !textEquals(items[static_cast<std::size_t>(position - 1)], Text())) {
        return items[static_cast<std::size_t>(position - 1)];
    }
    return fallback;
}

}  // namespace

Text withTrailingBackslash(const Text& folder, const LeadBytes& rules) {
    if (endsWithBackslash(folder, rules)) return folder;
    return concatText({folder, "\\"});
}

bool planShortcut(const Text& desktopShortcut, const Text& softwareName, const Text& targetFolder,
                  const Text& desktopFolder, ShortcutPlan& plan) {
    if (textEquals(desktopFolder, Text())) return false;
    const TextList items = splitText(desktopShortcut, "|");
    // For the software name Tool and an empty setting, the target becomes Tool\Tool.exe and the
    // link Tool.lnk.
    const Text target = itemOrDefault(items, 1, concatText({softwareName, "\\", softwareName, ".exe"}));
    const Text name = itemOrDefault(items, 2, softwareName);
    const Text linkName = concatText({name, ".lnk"});
    // A package names the link and its target: the link stays in the desktop folder and
    // points into the target folder.
    if (checkComponent(linkName).problem != NameProblem::None ||
        checkRelativePath(target).problem != NameProblem::None) {
        return false;
    }
    plan.description = itemOrDefault(items, 3, concatText({softwareName, " - 桌面快捷图标"}));
    plan.linkPath = concatText({withTrailingBackslash(desktopFolder), linkName});
    // Joined as it stands: targetFolder must already end with a backslash.
    plan.targetPath = concatText({targetFolder, target});
    return true;
}

}  // namespace gbsetup
