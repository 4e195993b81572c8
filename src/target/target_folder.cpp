#include "target/target_folder.h"

namespace gbsetup {
namespace {

constexpr RegistryRootCode kLocalMachine = 4;
const char* const kUninstallKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char* const kCommandStart = "===";

}  // namespace

Text textBetween(const Text& text, const Text& startMarker, const Text& endMarker) {
    const std::int32_t i = findText(text, startMarker, 1);
    if (i == -1) return Text();
    const std::int32_t m = i + textLength(startMarker);
    const std::int32_t j = findText(text, endMarker, m);
    if (j == -1) return Text();
    return midText(text, m, j - m);
}

Text chooseTargetFolder(const Text& softwareName, const TargetFolderProbes& probes) {
    Text proposal;
    if (probes.pathExists("C:\\Program Files")) proposal = "C:\\Program Files";
    if (probes.pathExists("C:\\Program Files (x86)")) proposal = "C:\\Program Files (x86)";
    if (textEquals(proposal, Text())) proposal = "C:\\";

    // Without a name there is no entry of its own to find, and every folder would "hold" it.
    if (textEquals(softwareName, Text())) return proposal;
    if (!probes.registryEntryExists(kLocalMachine, concatText({kUninstallKeyPath, softwareName, "\\"}))) {
        return proposal;
    }
    Text command =
        probes.readRegistryText(kLocalMachine, concatText({kUninstallKeyPath, softwareName, "\\UninstallString"}));
    // The uninstaller's path in quotes, as this installer writes it, or bare, as earlier ones did.
    if (textEquals(leftText(command, 1), "\"")) command = textBetween(command, "\"", "\"");
    // The folder is the part of the command before the first backslash followed by the name.
    Text folder = textBetween(concatText({kCommandStart, command}), kCommandStart, concatText({"\\", softwareName}));
    if (!textEquals(rightText(folder, 1), "\\")) folder = concatText({folder, "\\"});
    if (!probes.pathExists(concatText({folder, softwareName}))) return proposal;
    const Text longFolder = probes.longPath(folder);
    if (textEquals(longFolder, Text())) return folder;
    return textEquals(rightText(longFolder, 1), "\\") ? longFolder : concatText({longFolder, "\\"});
}

}  // namespace gbsetup
