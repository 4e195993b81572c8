// Starts a program with an argument list, without a shell between, and waits for it.
#pragma once

#include <string>
#include <vector>

namespace gbsetup::packer {

// Runs arguments[0] with the arguments as they are, in `folder`, reading nothing and writing
// its output and errors into the new file `outputPath`. The program is found on PATH as a
// shell finds it, or, when it names a folder ("tools/sign"), from `folder`. False, with the
// reason, when it cannot be started; else `exitCode` is its exit code (128 + the signal's
// number when a signal ended it).
bool runProgram(const std::vector<std::string>& arguments, const std::string& folder, const std::string& outputPath,
                int& exitCode, std::string& error);

// A program's output as UTF-8 text. On Windows, output that is not UTF-8 is read in the
// console's code page, as console programs write it.
std::string outputText(const std::string& bytes);

// The command line that CreateProcessW takes for `arguments`: each quoted so that the
// program's C runtime (the rules of CommandLineToArgvW) splits it back into exactly them.
std::string windowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace gbsetup::packer
