// gbsetup init: writes gbsetup.toml in the current folder, a starter config for a folder that
// names every key the config reader knows, with its default.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "package/text.h"
#include "packer/commands.h"
#include "packer/config_keys.h"
#include "packer/files.h"
#include "packer/gbk.h"
#include "packer/names.h"

namespace gbsetup::packer {
namespace fs = std::filesystem;

const char* const kInitUsage =
    "usage: gbsetup init [FOLDER]\n"
    "  Writes gbsetup.toml in the current folder: a config that packs FOLDER (default: the\n"
    "  current folder) under the folder's name, with every other key commented out at its\n"
    "  default and a line on what it does. An existing gbsetup.toml is never overwritten.\n"
    "  The folder's program (its one .exe at the top level, else the only one in its tree)\n"
    "  becomes the shortcut's target and the proposed run_after_install; with several, the\n"
    "  config lists them to choose from.\n";

namespace {

const char* const kConfigName = "gbsetup.toml";

// The most programs a starter config lists when it cannot tell which one is the software's.
constexpr std::size_t kMaxProposed = 20;

int fail(const std::string& message) {
    std::cerr << "gbsetup init: " << message << "\n";
    return 1;
}

// The programs a starter config can propose: the .exe files of the folder's tree, top level
// first, then by path, as paths under the install folder; only those a shortcut may name.
std::vector<std::string> programsIn(const fs::path& folder, const std::string& name) {
    struct Found {
        int depth;
        std::string path;
    };
    std::vector<Found> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string extension = it->path().extension().u8string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::error_code fileEc;
        if (extension != ".exe" || !it->is_regular_file(fileEc)) continue;
        std::string path = name + "\\" + fs::relative(it->path(), folder, fileEc).generic_u8string();
        for (char& c : path)
            if (c == '/') c = '\\';
        std::string gbk, why;
        if (fileEc || !utf8ToGbk(path, gbk, why) || !relativePathProblem(gbk).empty() || findText(gbk, "|") != -1)
            continue;
        found.push_back({it.depth(), path});
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.depth != b.depth ? a.depth < b.depth : a.path < b.path; });
    std::vector<std::string> paths;
    for (const Found& f : found) paths.push_back(f.path);
    return paths;
}

// The folder's one program: its only .exe at the top level (programs in subfolders are then
// most often helpers or redistributables), or, with none there, the tree's only one. Empty
// when there is no such program.
std::string theProgram(const std::vector<std::string>& programs, const std::string& name) {
    const auto topLevel = [&](const std::string& p) { return p.find('\\', name.size() + 1) == std::string::npos; };
    const auto top = std::count_if(programs.begin(), programs.end(), topLevel);
    if (top == 1 || (top == 0 && programs.size() == 1)) return programs.front();
    return "";
}

// `text` as comment lines of at most 100 columns, with a capital and a full stop.
std::string comment(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return wrapped(text + ".", 100, "# ", "# ");
}

// Every key of the table: name and source set, the others commented out at the value the
// installer or the packer uses without them, or, for the few without a default, at an example.
// The programs found propose the program to start and the shortcut's target.
std::string starterConfig(const std::string& name, const std::string& source,
                          const std::vector<std::string>& programs) {
    const std::string program = theProgram(programs, name);
    const std::string defaultTarget = name + "\\" + name + ".exe";
    // The shortcut needs a target: the folder's one program when the default names none.
    const bool setTarget = !program.empty() && program != defaultTarget;
    std::string c;
    c += "# How `gbsetup pack --config gbsetup.toml --out setup.exe` makes the installer of " + name + ".\n";
    c += "# Paths are relative to this file; texts are UTF-8 here and GBK in the installer.\n";
    c += comment(std::string("every key but name and source") +
                 (setTarget ? " (and the shortcut's target, the folder's one program)" : "") +
                 " is commented out at its default: remove the \"# \" to change it");
    const ConfigKey* previous = nullptr;
    for (const ConfigKey& key : kConfigKeys) {
        const bool run = std::string(key.name) == "run_after_install";
        const bool target = std::string(key.name) == "shortcut.target";
        if (!previous || previous->group != key.group) {
            c += "\n";
            if (!keyTable(key).empty())
                c += comment(keyGroupTitle(key.group)) + (setTarget ? "" : "# ") + "[" + keyTable(key) + "]\n";
        }
        previous = &key;
        std::string help = key.help;
        if (key.overriddenBy) help += "; `gbsetup pack " + std::string(key.overriddenBy) + "` replaces it";
        c += comment(help);
        const std::string assignment = keyShortName(key) + " = ";
        if (key.required) {
            c += assignment + tomlString(std::string(key.name) == "name" ? name : source) + "\n";
            continue;
        }
        if ((run || target) && programs.size() > 1 && program.empty()) {
            c += "# The folder holds several programs; to choose one, remove the \"# \" before it" +
                 (keyTable(key).empty() ? "" : " and before [" + keyTable(key) + "]") + ":\n";
            if (target) c += "# " + assignment + tomlString(defaultTarget) + "  # the default\n";
            for (std::size_t i = 0; i < programs.size() && i < kMaxProposed; ++i)
                c += "# " + assignment + tomlString(programs[i]) + "\n";
            if (programs.size() > kMaxProposed)
                c += "# ... and " + std::to_string(programs.size() - kMaxProposed) + " more in its subfolders\n";
            continue;
        }
        if (run && !program.empty()) {
            c += "# " + assignment + tomlString(program) + "\n";
            continue;
        }
        if (target && setTarget) {
            c += assignment + tomlString(program) + "\n";
            continue;
        }
        if ((run || target) && programs.empty()) c += "# The folder holds no program (.exe file).\n";
        c += "# " + assignment + tomlValue(key, key.defaultValue ? key.defaultValue : key.example, name) + "\n";
    }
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
        std::cout << kInitUsage;
        return 0;
    }
    if (argc > 1 || (argc == 1 && argv[0][0] == '-')) {
        std::cerr << kInitUsage;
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

    const std::vector<std::string> programs = programsIn(folder, name);
    const std::string config = starterConfig(name, source.generic_u8string(), programs);
    PendingFile out(kConfigName);
    if (!out.open(error)) return fail(error);
    if (std::fwrite(config.data(), 1, config.size(), out.stream()) != config.size())
        return fail(std::string(kConfigName) + ": cannot write: " + std::strerror(errno));
    if (!out.keep(error)) return fail(error);

    std::cout << "wrote " << kConfigName << " for " << name << "; make the installer with\n"
              << "  gbsetup pack --config " << kConfigName << " --out setup.exe\n";
    if (const std::string program = theProgram(programs, name); !program.empty())
        std::cout << "the shortcut starts " << program << "; remove the \"# \" before run_after_install to start "
                  << "it after installing too\n";
    else if (programs.empty())
        std::cout << "the folder holds no program (.exe file): name the shortcut's target in " << kConfigName << "\n";
    else
        std::cout << "the folder holds " << programs.size() << " programs: choose the shortcut's target and the "
                  << "program to start among those " << kConfigName << " lists\n";
    if (leadsOnlyUpwards(source))
        std::cerr << "gbsetup init: note: " << kConfigName
                  << " is inside the folder it packs, so the installer carries it too\n";
    return 0;
}

}  // namespace gbsetup::packer
