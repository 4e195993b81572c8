/*
 * Finds the options resource in a loaded module and hands its mapped bytes to
 * readInstallerOptions, which judges them.
 */
#include "package/installer_options_win32.h"

#include "package/installer_options_resource.h"

namespace gbsetup {

OptionsReading moduleInstallerOptions(HMODULE module) {
    const HRSRC found =
        FindResourceA(module, GBSETUP_OPTIONS_RESOURCE_NAME, MAKEINTRESOURCEA(GBSETUP_OPTIONS_RESOURCE_TYPE));
    if (!found) return OptionsReading();
    // A resource is part of the mapped image: nothing to free.
    const HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, found);
    // A resource that exists but yields no bytes is read as empty and so comes out Damaged, not
    // Absent.
    if (!bytes) return readInstallerOptions(ByteView());
    return readInstallerOptions(ByteView(static_cast<const std::uint8_t*>(bytes), size));
}

// A null name means the executable that started the process.
OptionsReading ownInstallerOptions() { return moduleInstallerOptions(GetModuleHandleA(nullptr)); }

}  // namespace gbsetup
