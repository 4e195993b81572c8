// The folder proposed to install into: the program-files folder on drive C, or the
// folder of an earlier installation named by the system's uninstall entry.
#pragma once

#include <functional>

#include "package/lead_bytes.h"
#include "package/text.h"
#include "target/registry.h"

namespace gbsetup {

// The machine as the proposal sees it.
struct TargetFolderProbes {
    std::function<bool(const Text& path)> pathExists;
    std::function<bool(RegistryRoot root, const Text& address)> registryEntryExists;
    std::function<Text(RegistryRoot root, const Text& address)> readRegistryText;
    // The path with its short names made long; empty when the system cannot tell.
    std::function<Text(const Text& path)> longPath;
};

// The proposal for the software named softwareName, on the machine that probes show. The
// uninstall command is read quoted or not, and a folder it gives in short names is shown long.
Text chooseTargetFolder(const Text& softwareName, const TargetFolderProbes& probes);

// The part of text between the first start marker and the first end marker after it;
// empty when either is missing. The markers are found at character boundaries of rules.
Text textBetween(const Text& text, const Text& startMarker, const Text& endMarker,
                 const LeadBytes& rules = kTextLeadBytes);

}  // namespace gbsetup
