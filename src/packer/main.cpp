/*
 * Runs the packer's command line: it converts the arguments to UTF-8, answers version and help
 * requests, and passes the rest to the command found by name. A command's return value becomes the
 * exit code; 2 stands for wrong usage here, and 1 for an exception caught in guarded.
 */
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "packer/commands.h"
#include "packer/console.h"
#include "packer/gbk.h"

namespace {

using gbsetup::packer::kPackerUsage;
using Command = int (*)(int, char**);

Command commandNamed(const std::string& name) {
    const gbsetup::packer::PackerCommand* command = gbsetup::packer::packerCommand(name);
    return command ? command->run : nullptr;
}

int unknownCommand(const std::string& name) {
    std::cerr << "gbsetup: unknown command \"" << name << "\"\n" << kPackerUsage;
    return 2;
}

// Runs a command; what it throws becomes a message and exit code 1, never an abort.
int guarded(const std::string& name, Command command, int argc, char** argv) {
    try {
        // bad_alloc is itself a std::exception, so its handler has to come first.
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
    // The pointers refer to the strings in `arguments`, which must not be resized or changed in
    // length from here on.
    for (std::string& a : arguments) pointers.push_back(a.data());
    argc = static_cast<int>(pointers.size());
    argv = pointers.data();
    if (argc < 2) {
        std::cerr << kPackerUsage;
        return 2;
    }
    const std::string command = argv[1];
    if (command == "--version") {
        std::cout << "gbsetup " << GBSETUP_VERSION << "\n";
        return 0;
    }
    if (isHelpOption(command) || (command == "help" && argc == 2)) {
        std::cout << packerHelp();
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
        // A command takes writable char pointers, so a literal cannot be passed directly.
        char help[] = "--help";
        char* helpArgv[] = {help};
        return helped(1, helpArgv);
    }
    // Commands see only what follows their name: "gbsetup pack a.toml" has argc 3, and the command
    // gets 1 argument with "a.toml" as argv[0].
    if (const Command run = commandNamed(command)) return guarded(command, run, argc - 2, argv + 2);
    return unknownCommand(command);
}
