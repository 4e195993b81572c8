// The records that live for the whole run of the installer, and its one orderly end.
#pragma once

#include <cstdint>
#include <string>

#include "install/install_state.h"
#include "package/package.h"

namespace gbsetup {

struct ProgramState {
    InstallerSettings settings;  // filled once by loadPackage, read-only afterwards
    InstallState install;
    std::uint32_t ownProcessId = 0;
};

ProgramState& programState();

// Registers the clean-up that releases the long-lived records; runs once at any end.
void registerExitCleanup();

// The running program's full path through the wide API, so that a folder name outside the
// ANSI code page survives, with room for long paths; empty when it cannot be read.
std::wstring ownExecutablePath();

// Restricts the DLL search to System32; the first thing the program does.
void restrictDllSearch();

// A release of the platform's resources (icons, fonts, loaded libraries) that exitProgram
// runs after the clean-up and before OLE is released.
void registerPlatformRelease(void (*release)());

// Runs the clean-up, releases the platform's resources and ends the process.
[[noreturn]] void exitProgram(int code);

}  // namespace gbsetup
