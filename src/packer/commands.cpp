/*
 * Holds the packer's command table and its general help text. An entry found by packerCommand
 * carries both the function to run and the usage to print. The lines of kPackerUsage are written
 * by hand, so a command added to or changed in the table needs its line there changed too.
 */
#include "packer/commands.h"

#include "packer/config_keys.h"

namespace gbsetup::packer {

const char* const kPackerUsage =
    "usage: gbsetup COMMAND [ARGS]\n"
    "  init [FOLDER]                write gbsetup.toml here: a commented starter config for FOLDER\n"
    "  pack --config FILE.toml --out SETUP.exe [--stub STUB.exe] [--source DIR|FILE.zip] [--keep-file-times]\n"
    "       [--no-exe-icon] [--sign COMMAND...]\n"
    "                               write an installer from a config and a folder or ZIP\n"
    "  inspect SETUP.exe [--json]   show the package's fields, digest and archive members\n"
    "  verify SETUP.exe             exit 0 when the digest matches and every member is intact\n"
    "  extract SETUP.exe DIR        extract the installer's archive into DIR\n"
    "  help [COMMAND]               this overview, or a command's options (also: COMMAND --help)\n"
    "  --version\n";

// The usages are referred to, not copied: they are defined in other files.
const PackerCommand kPackerCommands[] = {
    {"init", runInit, kInitUsage},           {"pack", runPack, kPackUsage},
    {"inspect", runInspect, kContentsUsage}, {"verify", runVerify, kVerifyUsage},
    {"extract", runExtract, kExtractUsage},
};
const std::size_t kPackerCommandCount = sizeof kPackerCommands / sizeof kPackerCommands[0];

// The name must match exactly, letter case included. `help` and `--version` stand in the usage but
// not in the table, so they give nullptr here. The pointer leads into the static table and stays
// valid.
const PackerCommand* packerCommand(const std::string& name) {
    for (const PackerCommand& command : kPackerCommands)
        if (name == command.name) return &command;
    return nullptr;
}

std::string packerHelp() { return std::string(kPackerUsage) + "\n" + configKeysHelp(); }

}  // namespace gbsetup::packer
