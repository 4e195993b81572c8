// gbsetup init: writes gbsetup.toml in the current folder, a starter config for a folder that
// names every key the config reader knows, with its default.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "packer/commands.h"
#include "packer/files.h"
#include "packer/gbk.h"
#include "packer/names.h"

namespace gbsetup::packer {
namespace fs = std::filesystem;
namespace {

const char* const kUsage =
    "usage: gbsetup init [FOLDER]\n"
    "  Writes gbsetup.toml in the current folder: a config that packs FOLDER (default: the\n"
    "  current folder) under the folder's name, with every other key commented out at its\n"
    "  default and a line on what it does. An existing gbsetup.toml is never overwritten.\n";

const char* const kConfigName = "gbsetup.toml";

int fail(const std::string& message) {
    std::cerr << "gbsetup init: " << message << "\n";
    return 1;
}

// A TOML string: a literal string when it can be one, a basic string with escapes otherwise.
std::string tomlString(const std::string& utf8) {
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    bool literal = true;
    for (unsigned char c : utf8) literal = literal && c != '\'' && !control(c);
    if (literal) return "'" + utf8 + "'";
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (control(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The commented-out values are those the installer uses when a key is left out; the few keys
// without a default show an example instead.
std::string starterConfig(const std::string& name, const std::string& source) {
    const std::string program = tomlString(name + "\\" + name + ".exe");
    std::string c;
    c += "# How `gbsetup pack --config gbsetup.toml --out setup.exe` makes the installer of " + name + ".\n";
    c += "# Paths are relative to this file; texts are UTF-8 here and GBK in the installer.\n";
    c += "# Every key but name and source is commented out at its default: remove the \"# \" to change it.\n";
    c += "\n";
    c += "# The software's name: its install folder's and shortcut's name, and how an earlier install is found.\n";
    c += "name = " + tomlString(name) + "\n";
    c += "# The folder to carry (or a ready .zip); `gbsetup pack --source` replaces it.\n";
    c += "source = " + tomlString(source) + "\n";
    c += "# \"top-folder\": the folder's contents install under a folder named `name`; \"as-is\": directly.\n";
    c += "# layout = \"top-folder\"\n";
    c += "\n";
    c += "# The licence page's title.\n";
    c += "# licence_title = \"许可协议\"\n";
    c += "# ... or a UTF-8 file that holds it (no default).\n";
    c += "# licence_title_file = \"licence-title.txt\"\n";
    c += "# The licence page's text.\n";
    c += "# licence_text = \"软件使用许可协议：无\"\n";
    c += "# ... or a UTF-8 file that holds it (no default).\n";
    c += "# licence_text_file = \"licence.txt\"\n";
    c += "# The install page's title.\n";
    c += "# install_title = \"安装\"\n";
    c += "# ... or a UTF-8 file that holds it (no default).\n";
    c += "# install_title_file = \"install-title.txt\"\n";
    c += "# The install page's text.\n";
    c += "# install_text = \"欢迎软件安装使用本软件\"\n";
    c += "# ... or a UTF-8 file that holds it (no default).\n";
    c += "# install_text_file = \"install.txt\"\n";
    c += "\n";
    c += "# An .ico file: the window's icon and the installer's program icon (no default: the stub's own).\n";
    c += "# icon = \"icon.ico\"\n";
    c += "# A BMP, PNG or JPEG picture shown on the window (no default: none is shown).\n";
    c += "# cover = \"cover.bmp\"\n";
    c += "\n";
    c += "# The program to start after installing, relative to the install folder, then its arguments\n";
    c += "# (no default: nothing is started).\n";
    c += "# run_after_install = " + program + "\n";
    c += "# The program file names whose processes are ended before installing.\n";
    c += "# processes_to_end = []\n";
    c += "# The web page opened when the installation fails (no default: none is opened).\n";
    c += "# error_web_page = \"https://example.com/help\"\n";
    c += "# The web page a click on the cover picture opens (no default: none is opened).\n";
    c += "# cover_link = \"https://example.com/\"\n";
    c += "\n";
    c += "# Register the installation in the system's list of programs and place an uninstaller.\n";
    c += "# uninstaller = true\n";
    c += "# The publisher and version shown in that list (no default: none is shown).\n";
    c += "# publisher = \"Example Ltd.\"\n";
    c += "# version = \"1.0\"\n";
    c += "# Accept a silent install from the command line: setup.exe /S [/D=FOLDER] [/LOG=FILE].\n";
    c += "# unattended = true\n";
    c += "\n";
    c += "# How the files are compressed: \"deflate\", or \"lzma\" (smaller, slower to pack; ZIP tools that\n";
    c += "# know LZMA read it too). `gbsetup pack --compression` replaces it.\n";
    c += "# compression = \"deflate\"\n";
    c += "# With \"lzma\": similar files share one stream, for the smallest installer; only gbsetup and\n";
    c += "# the installer read such an archive.\n";
    c += "# solid = false\n";
    c += "# Sign the uninstaller and the installer with this command (no default: unsigned): the program\n";
    c += "# and its arguments, run without a shell in this folder, with {in} and {out} (the file to sign, the\n";
    c += "# signed file it writes) or {file} (a file it signs in place).\n";
    c += "# sign = [\"osslsigncode\", \"sign\", \"-pkcs12\", \"cert.p12\", \"-readpass\", \"pass.txt\", \"-h\", "
         "\"sha256\", "
         "\"-in\", \"{in}\", \"-out\", \"{out}\"]\n";
    c += "\n";
    c += "# The desktop shortcut.\n";
    c += "# [shortcut]\n";
    c += "# The program it starts, relative to the install folder.\n";
    c += "# target = " + program + "\n";
    c += "# Its name on the desktop.\n";
    c += "# name = " + tomlString(name) + "\n";
    c += "# Its description.\n";
    c += "# description = " + tomlString(name + " - 桌面快捷图标") + "\n";
    return c;
}

// True when `relative` (from the config's folder to the source) leads only upwards, so that
// the config lies inside the folder it packs.
bool leadsOnlyUpwards(const fs::path& relative) {
    for (const fs::path& part : relative)
        if (part != "." && part != "..") return false;
    return true;
}

}  // namespace

int runInit(int argc, char** argv) {
    if (argc == 1 && isHelpOption(argv[0])) {
        std::cout << kUsage;
        return 0;
    }
    if (argc > 1 || (argc == 1 && argv[0][0] == '-')) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string folderArgument = argc == 1 ? argv[0] : ".";

    std::error_code ec;
    const fs::path folder = fs::canonical(fs::u8path(folderArgument), ec);
    if (ec || !fs::is_directory(folder, ec)) return fail(folderArgument + ": is not a folder");
    const std::string name = folder.filename().u8string();
    std::string nameGbk, error;
    if (!utf8ToGbk(name, nameGbk, error)) return fail("the folder's name cannot be the software's name: " + error);
    if (const std::string problem = softwareNameProblem(nameGbk); !problem.empty())
        return fail("the folder's name \"" + name + "\" cannot be the software's name: it " + gbkToUtf8(problem));

    const fs::path here = fs::current_path(ec);
    fs::path source = ec ? fs::path() : fs::relative(folder, here, ec);
    if (ec || source.empty()) source = folder;
    if (fs::exists(fs::symlink_status(fs::u8path(kConfigName), ec)))
        return fail(std::string(kConfigName) + " already exists here; it is left as it is");

    const std::string config = starterConfig(name, source.generic_u8string());
    PendingFile out(kConfigName);
    if (!out.open(error)) return fail(error);
    if (std::fwrite(config.data(), 1, config.size(), out.stream()) != config.size())
        return fail(std::string(kConfigName) + ": cannot write: " + std::strerror(errno));
    if (!out.keep(error)) return fail(error);

    std::cout << "wrote " << kConfigName << " for " << name << "; make the installer with\n"
              << "  gbsetup pack --config " << kConfigName << " --out setup.exe\n";
    if (leadsOnlyUpwards(source))
        std::cerr << "gbsetup init: note: " << kConfigName
                  << " is inside the folder it packs, so the installer carries it too\n";
    return 0;
}

}  // namespace gbsetup::packer
