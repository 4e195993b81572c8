#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "packer/commands.h"
#include "packer/console.h"
#include "packer/gbk.h"

namespace {

const char* const kUsage =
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

using Command = int (*)(int, char**);

Command commandNamed(const std::string& name) {
    using namespace gbsetup::packer;
    if (name == "init") return runInit;
    if (name == "pack") return runPack;
    if (name == "inspect") return runInspect;
    if (name == "verify") return runVerify;
    if (name == "extract") return runExtract;
    return nullptr;
}

int unknownCommand(const std::string& name) {
    std::cerr << "gbsetup: unknown command \"" << name << "\"\n" << kUsage;
    return 2;
}

// Runs a command; what it throws becomes a message and exit code 1, never an abort.
int guarded(const std::string& name, Command command, int argc, char** argv) {
    try {
        return command(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "gbsetup " << name << ": out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "gbsetup " << name << ": " << gbsetup::packer::escapeControls(e.what()) << "\n";
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace gbsetup::packer;
    prepareStandardStreams();
    std::vector<std::string> arguments = utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    argc = static_cast<int>(pointers.size());
    argv = pointers.data();
    if (argc < 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--version") {
        std::cout << "gbsetup " << GBSETUP_VERSION << "\n";
        return 0;
    }
    if (isHelpOption(command) || (command == "help" && argc == 2)) {
        std::cout << kUsage;
        return 0;
    }
    if (command == "help") {
        if (argc > 3) {
            std::cerr << "usage: gbsetup help [COMMAND]\n";
            return 2;
        }
        // Each command prints its own options when asked with --help.
        const Command helped = commandNamed(argv[2]);
        if (!helped) return unknownCommand(argv[2]);
        char help[] = "--help";
        char* helpArgv[] = {help};
        return helped(1, helpArgv);
    }
    if (const Command run = commandNamed(command)) return guarded(command, run, argc - 2, argv + 2);
    return unknownCommand(command);
}
