/*
 * Builds the values of the uninstall entry in memory from the facts of an installation; writing
 * them to the registry is left to the caller. The uninstaller's path is used in two forms, quoted
 * in the commands and bare as an icon path.
 */
#include "install/uninstall_entry.h"

#include "install/uninstall_record.h"

namespace gbsetup {

Text uninstallCommand(const Text& softwareFolder) {
    return concatText({"\"", softwareFolder, kUninstallerFileName, "\""});
}

std::vector<UninstallValue> uninstallValues(const InstallationFacts& facts) {
    using Kind = UninstallValue::Kind;
    const Text uninstaller = concatText({facts.installFolder, kUninstallerFileName});
    const Text command = uninstallCommand(facts.installFolder);
    // These two helpers fill the member that belongs to the kind and leave the others empty or 0.
    const auto text = [](const char* name, const Text& value) {
        return UninstallValue{name, Kind::String, value, 0, {}};
    };
    const auto number = [](const char* name, std::uint32_t value) {
        return UninstallValue{name, Kind::Number, Text(), value, {}};
    };
    std::vector<UninstallValue> values = {
        text("DisplayName", facts.softwareName),
        text("UninstallString", command),
        text("QuietUninstallString", concatText({command, " /S"})),
        text("InstallLocation", facts.installFolder),
        text("DisplayIcon", textEquals(facts.iconPath, Text()) ? uninstaller : facts.iconPath),
    };
    if (!textEquals(facts.publisher, Text())) values.push_back(text("Publisher", facts.publisher));
    if (!textEquals(facts.version, Text())) values.push_back(text("DisplayVersion", facts.version));
    // In KB, rounded up, and within the value's 32 bits.
    const std::uint64_t kilobytes = (facts.writtenBytes + 1023) / 1024;
    // 1 byte gives 1 and 1025 bytes give 2. A size too large for 32 bits is held at the maximum,
    // since a plain cast would wrap it to a small number.
    values.push_back(
        number("EstimatedSize", kilobytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kilobytes)));
    // With these two set, the system's list offers neither a change nor a repair of the program.
    values.push_back(number("NoModify", 1));
    values.push_back(number("NoRepair", 1));
    values.push_back({kRecordValueName, Kind::Binary, Text(), 0, facts.record});
    return values;
}

}  // namespace gbsetup
