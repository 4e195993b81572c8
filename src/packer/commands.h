// The packer's commands. Each takes the arguments after its name and returns the exit code.
#pragma once

namespace gbsetup::packer {

int runInit(int argc, char** argv);
int runPack(int argc, char** argv);
int runInspect(int argc, char** argv);
int runVerify(int argc, char** argv);
int runExtract(int argc, char** argv);

}  // namespace gbsetup::packer
