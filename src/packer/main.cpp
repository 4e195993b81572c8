#include <cstring>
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
    "  pack --config FILE.toml --out SETUP.exe [--stub STUB.exe] [--source DIR|FILE.zip] [--keep-file-times]\n"
    "                          write an installer from a config and a folder or ZIP\n"
    "  inspect SETUP.exe [--json]   show the package's fields, digest and archive members\n"
    "  verify SETUP.exe             exit 0 when the digest matches and every member is intact\n"
    "  extract SETUP.exe DIR        extract the installer's archive into DIR\n"
    "  --help, --version\n";

// Runs a command; what it throws becomes a message and exit code 1, never an abort.
int guarded(const std::string& name, int (*command)(int, char**), int argc, char** argv) {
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
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "gbsetup " << GBSETUP_VERSION << "\n";
        return 0;
    }
    if (command == "pack") return guarded(command, runPack, argc - 2, argv + 2);
    if (command == "inspect") return guarded(command, runInspect, argc - 2, argv + 2);
    if (command == "verify") return guarded(command, runVerify, argc - 2, argv + 2);
    if (command == "extract") return guarded(command, runExtract, argc - 2, argv + 2);
    std::cerr << "gbsetup: unknown command \"" << command << "\"\n" << kUsage;
    return 2;
}
