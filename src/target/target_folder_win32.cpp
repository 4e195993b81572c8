/*
 * Hands the folder proposal its probes as functions that ask the real file system and registry.
 */
#include "target/target_folder_win32.h"

#include <windows.h>

#include "package/file_names_win32.h"
#include "package/owned_handle_win32.h"
#include "target/registry_win32.h"

namespace gbsetup {

bool pathExists(const Text& path) {
    WIN32_FIND_DATAA found;
    return OwnedFind(FindFirstFileA(path.c_str(), &found)).isValid();
}

Text proposeTargetFolder(const Text& softwareName) {
    // The initializer is positional: its order must match the members of TargetFolderProbes.
    return chooseTargetFolder(softwareName, {pathExists, registryEntryExists, readRegistryText, longPathOf});
}

}  // namespace gbsetup
