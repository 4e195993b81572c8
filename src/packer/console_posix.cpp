/*
 * Passes arguments and output through unchanged, and finds the program's own file through Linux's
 * /proc.
 */
#include <unistd.h>

#include <filesystem>

#include "packer/console.h"

namespace gbsetup::packer {

std::vector<std::string> utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void prepareStandardStreams() {}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

std::string executablePath() {
    std::error_code ec;
    // With an error code the call reports failure without throwing, and the path stays empty.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

}  // namespace gbsetup::packer
