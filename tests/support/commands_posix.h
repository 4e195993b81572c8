// Test support: commands run in a shell, with what they print, and the packer's commands run
// in this process (support/commands.h).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/commands.h"
#include "support/files.h"

namespace gbsetup::testing {

// A path as one word of a shell command line (paths here hold no single quote).
inline std::string shellQuoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command line; returns its exit status, or -1 when it did not exit.
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command line with its output and errors caught in files in `folder`.
inline CommandResult shellOutput(const std::string& command, const std::filesystem::path& folder) {
    const std::filesystem::path out = folder / "out.txt", err = folder / "err.txt";
    const int code = shell(command + " >'" + out.string() + "' 2>'" + err.string() + "'");
    return {code, readFile(out), readFile(err)};
}

}  // namespace gbsetup::testing
