#include "install/uninstall_entry.h"

namespace gbsetup {
namespace {

bool hasBlank(const Text& text) { return findText(text, " ", 1) != -1; }

}  // namespace

Text uninstallCommand(const Text& uninstallerPath, const Text& softwareName, const Text& shortPath) {
    if (!hasBlank(uninstallerPath)) return uninstallerPath;
    const Text ending = concatText({"\\", softwareName, "\\", kUninstallerFileName});
    const std::int32_t endingLength = textLength(ending);
    if (!textEquals(shortPath, Text()) && !hasBlank(shortPath) && textLength(shortPath) > endingLength &&
        textEquals(rightText(shortPath, endingLength), ending)) {
        return shortPath;
    }
    return concatText({"\"", uninstallerPath, "\""});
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
