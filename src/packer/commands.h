// The packer's commands. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>

namespace gbsetup::packer {

inline bool isHelpOption(const std::string& argument) { return argument == "--help" || argument == "-h"; }

int runInit(int argc, char** argv);
int runPack(int argc, char** argv);
int runInspect(int argc, char** argv);
int runVerify(int argc, char** argv);
int runExtract(int argc, char** argv);

}  // namespace gbsetup::packer
