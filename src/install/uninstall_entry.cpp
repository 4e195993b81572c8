#include "install/uninstall_entry.h"

#include "install/shortcut.h"

namespace gbsetup {
namespace {

bool hasBlank(const Text& text) { return findText(text, " ", 1) != -1; }

}  // namespace

Text uninstallCommand(const Text& targetFolder, const Text& softwareName, const Text& shortTargetFolder) {
    const Text below = concatText({softwareName, "\\", kUninstallerFileName});
    const Text path = concatText({withTrailingBackslash(targetFolder), below});
    if (!hasBlank(path)) return path;
    if (!textEquals(shortTargetFolder, Text())) {
        const Text shortPath = concatText({withTrailingBackslash(shortTargetFolder), below});
        if (!hasBlank(shortPath)) return shortPath;
    }
    return concatText({"\"", path, "\""});
}

std::vector<UninstallValue> uninstallValues(const InstallationFacts& facts) {
    using Kind = UninstallValue::Kind;
    const Text uninstaller = concatText({facts.installFolder, kUninstallerFileName});
    std::vector<UninstallValue> values = {
        {"DisplayName", Kind::String, facts.softwareName, 0},
        {"UninstallString", Kind::String, facts.uninstallCommand, 0},
        {"QuietUninstallString", Kind::String, concatText({facts.uninstallCommand, " /S"}), 0},
        {"InstallLocation", Kind::String, facts.installFolder, 0},
        {"DisplayIcon", Kind::String, textEquals(facts.iconPath, Text()) ? uninstaller : facts.iconPath, 0},
    };
    if (!textEquals(facts.publisher, Text())) values.push_back({"Publisher", Kind::String, facts.publisher, 0});
    if (!textEquals(facts.version, Text())) values.push_back({"DisplayVersion", Kind::String, facts.version, 0});
    // In KB, rounded up, and within the value's 32 bits.
    const std::uint64_t kilobytes = (facts.writtenBytes + 1023) / 1024;
    values.push_back({"EstimatedSize", Kind::Number, Text(),
                      kilobytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kilobytes)});
    values.push_back({"NoModify", Kind::Number, Text(), 1});
    values.push_back({"NoRepair", Kind::Number, Text(), 1});
    return values;
}

}  // namespace gbsetup
