// Test support: the packer's commands run in this process, with what they print.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace gbsetup::testing
