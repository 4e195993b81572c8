#include "target/target_folder.h"

#include "package/uninstall_key.h"

namespace gbsetup {
namespace {

const char* const kCommandStart = "===";

// The folder with a backslash as its last character; a trail byte 0x5C is none.
Text withBackslash(const Text& folder, const LeadBytes& rules) {
    bool last = false;
    for (std::size_t at = 0; at < folder.size(); at += rules.characterLength(folder, at)) {
        last = folder[at] == '\\';
    }
    return last ? folder : concatText({folder, "\\"});
}

}  // namespace

Text textBetween(const Text& text, const Text& startMarker, const Text& endMarker, const LeadBytes& rules) {
    const std::int32_t i = findText(text, startMarker, 1, rules);
    if (i == -1) return Text();
    const std::int32_t m = i + textLength(startMarker);
    const std::int32_t j = findText(text, endMarker, m, rules);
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
    if (!probes.registryEntryExists(RegistryRoot::LocalMachine,
                                    concatText({kUninstallKeyPath, "\\", softwareName, "\\"}))) {
        return proposal;
    }
    Text command = probes.readRegistryText(RegistryRoot::LocalMachine,
                                           concatText({kUninstallKeyPath, "\\", softwareName, "\\UninstallString"}));
    // The command is a path in the system's code page: its characters are that code page's.
    const LeadBytes& rules = systemLeadBytes();
    // The uninstaller's path in quotes, as this installer writes it, or bare, as earlier ones did.
    if (textEquals(leftText(command, 1), "\"")) command = textBetween(command, "\"", "\"", rules);
    // The folder is the part of the command before the first backslash followed by the name.
    const Text folder = withBackslash(
        textBetween(concatText({kCommandStart, command}), kCommandStart, concatText({"\\", softwareName}), rules),
        rules);
    if (!probes.pathExists(concatText({folder, softwareName}))) return proposal;
    const Text longFolder = probes.longPath(folder);
    return textEquals(longFolder, Text()) ? folder : withBackslash(longFolder, rules);
}

}  // namespace gbsetup
