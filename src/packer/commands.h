// The packer's commands. Each takes the arguments after its name and returns the exit code.
#pragma once

#include <cstddef>
#include <string>

namespace gbsetup::packer {

inline bool isHelpOption(const std::string& argument) { return argument == "--help" || argument == "-h"; }

int runInit(int argc, char** argv);
int runPack(int argc, char** argv);
int runInspect(int argc, char** argv);
int runVerify(int argc, char** argv);
int runExtract(int argc, char** argv);

// What each command prints for --help.
extern const char* const kInitUsage;
extern const char* const kPackUsage;
extern const char* const kContentsUsage;
extern const char* const kVerifyUsage;
extern const char* const kExtractUsage;

struct PackerCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* const& usage;
};

extern const PackerCommand kPackerCommands[];
extern const std::size_t kPackerCommandCount;

// The command named `name`, or nullptr.
const PackerCommand* packerCommand(const std::string& name);

// The commands in one line each: the usage of `gbsetup` itself.
extern const char* const kPackerUsage;

// `gbsetup help`: the commands, then the config's keys.
std::string packerHelp();

}  // namespace gbsetup::packer
