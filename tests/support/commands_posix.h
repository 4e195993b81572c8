// Test support: commands run in this process or in a shell, with what they print.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"

namespace gbsetup::testing {

struct CommandResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs a command's main function (one of the packer's commands) in this process, capturing its output.
inline CommandResult runCommand(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int code = command(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {code, out.str(), err.str()};
}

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
