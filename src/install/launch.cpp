#include "install/launch.h"

#include <cstddef>

#include "archive/zip_names.h"

namespace gbsetup {

bool planLaunch(const Text& targetFolder, const Text& runAfterInstall,
                const std::function<bool(const Text& path)>& isExistingFile, LaunchPlan& plan) {
    if (textEquals(runAfterInstall, Text())) return false;
    Text program = runAfterInstall;
    Text arguments;
    // A blank byte is never the second byte of a GBK character, so a plain scan is safe.
    for (std::size_t blank = runAfterInstall.find(' '); blank != Text::npos;
         blank = runAfterInstall.find(' ', blank + 1)) {
        if (blank == 0) continue;
        const Text prefix = runAfterInstall.substr(0, blank);
        if (isExistingFile(concatText({targetFolder, prefix}))) {
            program = prefix;
            arguments = runAfterInstall.substr(blank + 1);
            break;
        }
    }
    // The package names the program: it must lie inside the target folder.
    if (checkRelativePath(program).problem != NameProblem::None) return false;
    const Text programPath = concatText({targetFolder, program});
    if (findText(programPath, "\"") > 0) return false;
    plan.programPath = programPath;
    plan.arguments = arguments;
    plan.commandLine = concatText({"\"", programPath, "\""});
    if (!textEquals(arguments, Text())) plan.commandLine = concatText({plan.commandLine, " ", arguments});
    plan.programFolder = concatText({parentFolder(programPath), "\\"});
    return true;
}

}  // namespace gbsetup
