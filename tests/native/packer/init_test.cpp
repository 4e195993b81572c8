/*
 * Runs init in a scratch folder and checks that the starter config it writes loads, packs,
 * verifies and reads back from the finished installer as expected. The fixture makes the scratch
 * folder current and puts a stub there; the tests lay out program folders, call init, and hand
 * gbsetup.toml to loadPackConfig or pack. Several tests edit the config as a user would, by taking
 * away the "# " before a line, and load or pack the result. Since init refuses to replace an
 * existing gbsetup.toml, a test that needs another starter removes the previous one first.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "install/shortcut.h"
#include "package/package.h"
#include "package/pe_payload.h"
#include "packer/commands.h"
#include "packer/config.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/gbk_posix.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// `gbsetup init` writes into the current folder: each test works in a scratch folder.
class InitTest : public ::testing::Test {
protected:
    // The current folder and the environment belong to the whole process, so what is changed here
    // is put back in TearDown. The old folder is remembered before the switch.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir.path());
        writeFile(dir / "stub.exe", minimalPe());
        ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    }
    void TearDown() override {
        ::unsetenv("SOURCE_DATE_EPOCH");
        // This runs before `dir` is destroyed, so the process is no longer inside the scratch
        // folder when that happens.
        fs::current_path(previous_);
    }

    // `config` and `out` are passed on as given, so relative ones count from the current folder,
    // while the stub is named through `dir` and is found even after a test has moved elsewhere.
    // `extra` goes at the end, after the options that every run needs.
    CommandResult pack(const std::string& config, const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--config", config, "--stub", (dir / "stub.exe").string(), "--out", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCommand(runPack, args);
    }

    // The settings, with the archive's bytes that they view.
    struct ReadInstaller {
        // Has to live as long as `settings` is used for anything that views the archive, such as
        // archiveBytes.
        ByteBuffer bytes;
        InstallerSettings settings;
    };
    // Reads the installer back the way its consumer would: finds the package appended to the
    // program and parses it. `installer` is taken relative to the scratch folder, not to the
    // current one.
    ReadInstaller installerSettings(const std::string& installer) {
        const std::string file = readFile(dir / installer);
        ReadInstaller read{ByteBuffer(file.begin(), file.end()), {}};
        // The package is read from read.bytes, not from `file`, because the settings view the
        // buffer they were parsed from and `file` ends with this function. A rejected package is
        // reported with EXPECT, as ASSERT cannot be used in a function that returns a value; the
        // test then goes on.
        const PackageReading reading = readPackage(appendedPackage(read.bytes));
        EXPECT_EQ(reading.verdict, PackageVerdict::Accepted) << installer;
        read.settings = reading.settings;
        return read;
    }

    TempFolder dir;

private:
    fs::path previous_;
};

TEST_F(InitTest, StarterConfigForAFolderPacksAndVerifies) {
    // Names that a TOML string must quote in either form.
    for (const std::string name : {"示例软件", "Bob's App", "app v2.1"}) {
        SCOPED_TRACE(name);
        writeFile(dir / "apps" / name / (name + ".exe"), "MZ program");
        writeFile(dir / "apps" / name / "data/readme.txt", "readme");
        // init would refuse to run over the config of the previous round. In the first round there
        // is no such file, which fs::remove accepts.
        fs::remove(dir / "gbsetup.toml");

        const CommandResult init = runCommand(runInit, {"apps/" + name});
        ASSERT_EQ(init.exitCode, 0) << init.err;
        EXPECT_NE(init.out.find("gbsetup pack --config gbsetup.toml --out setup.exe"), std::string::npos) << init.out;
        EXPECT_EQ(init.err, "") << "no note, no warning";

        PackConfig config;
        std::string error;
        // Loading the config directly, before packing it, separates a starter that is malformed
        // from one that merely packs wrongly; the file's text is shown on failure.
        ASSERT_TRUE(loadPackConfig("gbsetup.toml", "", config, error)) << error << "\n" << readFile("gbsetup.toml");
        EXPECT_EQ(config.softwareNameGbk, gbk(name));
        // Compares which folder is meant, not how the path is spelled, so a relative and an
        // absolute source both pass.
        EXPECT_TRUE(fs::equivalent(fs::u8path(config.source), dir / "apps" / name)) << config.source;

        const CommandResult packed = pack("gbsetup.toml", "setup.exe");
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        EXPECT_EQ(packed.err, "") << "the default shortcut target is the folder's program, so no warning";
        const CommandResult verified = runCommand(runVerify, {"setup.exe"});
        EXPECT_EQ(verified.exitCode, 0) << verified.err;
        // The name has now gone from the folder through the config into the package, where it is
        // held in GBK.
        EXPECT_EQ(installerSettings("setup.exe").settings.softwareName, gbk(name));
    }
}

// Every key the config reader knows appears, commented out at the value the installer uses
// when the key is left out, or (for keys without a default) at an example that loads.
TEST_F(InitTest, CommentedKeysAreTheDefaultsAndLoadWhenUncommented) {
    // With one program, at its default place, the starter has a single commented line for each
    // key. Several candidates would give several `target` lines, and uncommenting them all would
    // define the key twice, which TOML forbids.
    writeFile(dir / "示例/示例.exe", "MZ program");
    ASSERT_EQ(runCommand(runInit, {"示例"}).exitCode, 0);
    const std::string starter = readFile("gbsetup.toml");

    // "[shortcut]" is listed with the keys because `target`, `name` and `description` belong to
    // that table: without its header they would fall under whatever table comes before them.
    const std::set<std::string> defaults = {"layout",       "licence_title",    "licence_text", "install_title",
                                            "install_text", "processes_to_end", "[shortcut]",   "target",
                                            "name",         "description",      "compression",  "solid"};
    // Kept apart from the defaults, as a text can be given directly or through its _file key, and
    // one config with both would set it twice.
    const std::set<std::string> examples = {
        "licence_title_file", "licence_text_file", "install_title_file", "install_text_file", "icon", "cover",
        "run_after_install",  "error_web_page"};
    // Uncomments the assignments (and the table header) whose key is in `keys`.
    const auto uncomment = [&](const std::set<std::string>& keys) {
        // Group 1 is the key or the table header, group 2 the assignment. "# solid = ..." gives
        // "solid" and a matched group 2. A comment of one lowercase word also fits the pattern,
        // but without group 2, so the condition below passes it over.
        const std::regex commented(R"(^# (\[shortcut\]|[a-z_]+)( = .*)?$)");
        std::istringstream lines(starter);
        std::string line, out;
        std::set<std::string> seen;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_match(line, m, commented) && (m[2].matched || m[1] == "[shortcut]") && keys.count(m[1])) {
                seen.insert(m[1]);
                // Drops the "# " and leaves the rest of the line as init wrote it.
                line = line.substr(2);
            }
            out += line + "\n";
        }
        // A key that the starter lacks would otherwise be skipped silently, and the comparisons
        // below would pass without having tested it.
        EXPECT_EQ(seen, keys) << starter;
        return out;
    };

    writeFile(dir / "defaults.toml", uncomment(defaults));
    const CommandResult asWritten = pack("gbsetup.toml", "written.exe");
    const CommandResult withDefaults = pack("defaults.toml", "defaults.exe");
    ASSERT_EQ(asWritten.exitCode, 0) << asWritten.err;
    ASSERT_EQ(withDefaults.exitCode, 0) << withDefaults.err;
    // Both results are kept whole, not just their settings, because archiveBytes is compared below
    // and views the bytes held beside it.
    const ReadInstaller written = installerSettings("written.exe");
    const ReadInstaller withDefaultKeys = installerSettings("defaults.exe");
    const InstallerSettings& a = written.settings;
    const InstallerSettings& b = withDefaultKeys.settings;
    // Equal archives show that the layout, compression and solid values written in the comments
    // are the ones used when the keys are absent.
    EXPECT_EQ(a.archiveBytes.toBuffer(), b.archiveBytes.toBuffer()) << "layout";
    EXPECT_EQ(a.licenceTitle, b.licenceTitle);
    EXPECT_EQ(a.licenceText, b.licenceText);
    EXPECT_EQ(a.installTitle, b.installTitle);
    EXPECT_EQ(a.installText, b.installText);
    EXPECT_EQ(a.processesToEnd, b.processesToEnd);
    // The shortcuts are compared after planning, not as stored: a config without a target stores
    // none, while the other one names it. Planning fills in the default, so both must end at the
    // same link, program and description.
    ShortcutPlan shortcutA, shortcutB;
    ASSERT_TRUE(planShortcut(a.desktopShortcut, a.softwareName, "C:\\Apps\\", "C:\\Desktop\\", shortcutA));
    ASSERT_TRUE(planShortcut(b.desktopShortcut, b.softwareName, "C:\\Apps\\", "C:\\Desktop\\", shortcutB));
    EXPECT_EQ(shortcutA.linkPath, shortcutB.linkPath);
    EXPECT_EQ(shortcutA.targetPath, shortcutB.targetPath);
    EXPECT_EQ(shortcutA.description, shortcutB.description);

    // The files that the example values name have to exist under these names beside the config, or
    // the examples would not load.
    writeFile(dir / "licence-title.txt", "标题");
    writeFile(dir / "licence.txt", "条款");
    writeFile(dir / "install-title.txt", "安装标题");
    writeFile(dir / "install.txt", "欢迎");
    // The length is given because the literal holds NUL characters; without it the string would
    // end at the first one and be empty.
    writeFile(dir / "icon.ico", std::string("\0\0\1\0", 4) + std::string(40, '\0'));
    writeFile(dir / "cover.bmp", "BM" + std::string(60, '\0'));
    writeFile(dir / "examples.toml", uncomment(examples));
    const CommandResult withExamples = pack("examples.toml", "examples.exe", {"--no-exe-icon"});
    ASSERT_EQ(withExamples.exitCode, 0) << withExamples.err;
    const InstallerSettings c = installerSettings("examples.exe").settings;
    EXPECT_EQ(c.licenceText, gbk("条款"));
    // The example for run_after_install is no fixed text: it names the program found in the folder
    // given to init.
    EXPECT_EQ(c.runAfterInstall, gbk("示例\\示例.exe"));
    EXPECT_FALSE(c.errorWebPage.empty());
}

TEST_F(InitTest, InTheFolderItselfPacksThatFolder) {
    writeFile(dir / "工具/工具.exe", "MZ program");
    // init gets no argument here, so it packs the current folder and must derive the software's
    // name from that folder's own name.
    fs::current_path(dir / "工具");
    const CommandResult init = runCommand(runInit, {});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    // The config now lies in the folder that will be packed. That earns a note on stderr, but the
    // exit code stays 0.
    EXPECT_NE(init.err.find("inside the folder it packs"), std::string::npos) << init.err;
    PackConfig config;
    std::string error;
    ASSERT_TRUE(loadPackConfig("gbsetup.toml", "", config, error)) << error;
    EXPECT_EQ(config.softwareNameGbk, gbk("工具"));
    EXPECT_TRUE(fs::equivalent(fs::u8path(config.source), dir / "工具"));
    // The installer is written outside the current folder, since that is the one being packed.
    ASSERT_EQ(pack("gbsetup.toml", (dir / "setup.exe").string()).exitCode, 0);
}

TEST_F(InitTest, RefusesWithoutWritingAnything) {
    writeFile(dir / "file.txt", "x");
    // Exit code 1 stands for a folder that cannot be used, 2 for a wrong command line. The bad
    // names are valid on the test's own file system, so those folders really exist and the refusal
    // comes from the name: the emoji, for one, has no GBK code.
    struct Case {
        std::vector<std::string> args;
        const char* folder;  // made, with a file in it, before the run
        int exitCode;
        const char* mustMention;
    };
    const Case cases[] = {
        {{"missing"}, nullptr, 1, "missing: is not a folder"},
        {{"file.txt"}, nullptr, 1, "file.txt: is not a folder"},
        {{"a|b"}, "a|b", 1, "the folder's name \"a|b\" cannot be the software's name"},
        {{"笑😀"}, "笑😀", 1, "U+1F600"},
        {{"trailing."}, "trailing.", 1, "ending in a dot"},
        {{"one", "two"}, nullptr, 2, "usage: gbsetup init [FOLDER]"},
        {{"--force"}, nullptr, 2, "usage: gbsetup init [FOLDER]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        if (c.folder) writeFile(dir / c.folder / "x.exe", "x");
        const CommandResult r = runCommand(runInit, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << r.err;
        // Checked after each case; as none may leave a config behind, no removal is needed between
        // them.
        EXPECT_FALSE(fs::exists(dir / "gbsetup.toml"));
    }
}

TEST_F(InitTest, NeverOverwritesAConfig) {
    writeFile(dir / "app/app.exe", "MZ program");
    writeFile(dir / "gbsetup.toml", "name = \"mine\"\n");
    const CommandResult r = runCommand(runInit, {"app"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("gbsetup.toml already exists"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir / "gbsetup.toml"), "name = \"mine\"\n");
    // The whole top level is listed, so a temporary file left by the refused run would show up
    // too. stub.exe comes from SetUp.
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"app", "gbsetup.toml", "stub.exe"}));
}

// The values of the lines `# key = VALUE` (commented) or `key = VALUE` in a config, in order.
std::vector<std::string> assignments(const std::string& config, const std::string& key, bool commented) {
    std::vector<std::string> values;
    std::istringstream lines(config);
    // With `commented` false the start is "target = ", which a line "# target = ..." does not
    // match, as rfind with position 0 only accepts a match at the very beginning. The value is the
    // rest of the line, including a trailing remark such as "  # the default".
    const std::string start = (commented ? "# " : "") + key + " = ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(start, 0) == 0) values.push_back(line.substr(start.size()));
    return values;
}

// Which program the starter config proposes for a folder with none, one or several .exe files.
TEST_F(InitTest, ProposesTheFoldersOneProgramOrListsTheCandidates) {
    // The expected values are written as they stand in the config, with their single quotes. These
    // make TOML literal strings, in which a backslash needs no doubling.
    struct Case {
        const char* folder;
        std::vector<std::string> files;
        std::string shortcutTarget;               // set in the config; empty: left at the default
        std::vector<std::string> runProposals;    // the commented run_after_install lines' values
        std::vector<std::string> targetComments;  // the commented target lines' values
        const char* told;                         // what init says on its output
    };
    const Case cases[] = {
        // None: the default is shown, and the folder's lack named.
        {"空", {"data/说明.txt"}, "", {"'空\\空.exe'"}, {"'空\\空.exe'"}, "holds no program"},
        // One at the top level under another name than the folder's: programs in subfolders
        // are helpers, and the shortcut needs the target set, as its default would miss.
        {"app-1.2",
         {"MyApp.exe", "tools/helper.exe", "redist/setup.EXE", "data/x.txt"},
         "'app-1.2\\MyApp.exe'",
         {"'app-1.2\\MyApp.exe'"},
         {},
         "the shortcut starts app-1.2\\MyApp.exe"},
        // One at its default place: nothing needs setting.
        {"工具", {"工具.exe", "lib/x.dll"}, "", {"'工具\\工具.exe'"}, {"'工具\\工具.exe'"}, "the shortcut starts"},
        // The only one in the tree, in a subfolder; the extension's case does not matter.
        {"suite",
         {"bin/Suite.EXE", "readme.txt"},
         "'suite\\bin\\Suite.EXE'",
         {"'suite\\bin\\Suite.EXE'"},
         {},
         "starts"},
        // Several at the top level: top level first, then by path, whatever the order on disk.
        {"many",
         {"sub/c.exe", "b.exe", "A.exe"},
         "",
         {"'many\\A.exe'", "'many\\b.exe'", "'many\\sub\\c.exe'"},
         {"'many\\many.exe'  # the default", "'many\\A.exe'", "'many\\b.exe'", "'many\\sub\\c.exe'"},
         "3 programs"},
        // Several, none at the top level.
        {"deep",
         {"y/two.exe", "x/one.exe"},
         "",
         {"'deep\\x\\one.exe'", "'deep\\y\\two.exe'"},
         {"'deep\\deep.exe'  # the default", "'deep\\x\\one.exe'", "'deep\\y\\two.exe'"},
         "2 programs"},
    };
    // Each case has its own folder under apps, so files of earlier cases do not count as
    // candidates.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        for (const std::string& file : c.files) writeFile(dir / "apps" / c.folder / fs::u8path(file), "MZ program");
        fs::remove(dir / "gbsetup.toml");
        const CommandResult init = runCommand(runInit, {std::string("apps/") + c.folder});
        ASSERT_EQ(init.exitCode, 0) << init.err;
        EXPECT_NE(init.out.find(c.told), std::string::npos) << init.out;
        const std::string starter = readFile("gbsetup.toml");
        EXPECT_EQ(assignments(starter, "run_after_install", true), c.runProposals) << starter;
        EXPECT_EQ(assignments(starter, "target", true), c.targetComments) << starter;
        // An active target line is expected only where the default would miss the folder's one
        // program; otherwise there must be none at all.
        EXPECT_EQ(assignments(starter, "target", false),
                  c.shortcutTarget.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shortcutTarget})
            << starter;

        PackConfig config;
        std::string error;
        ASSERT_TRUE(loadPackConfig("gbsetup.toml", "", config, error)) << error << "\n" << starter;
        const ByteBuffer& shortcut = config.fields[Field::DesktopShortcut];
        // Takes off the quotes: "'suite\bin\Suite.EXE'" becomes "suite\bin\Suite.EXE". The empty
        // case is handled apart, as substr(1) on an empty string throws.
        const std::string target =
            c.shortcutTarget.empty() ? "" : c.shortcutTarget.substr(1, c.shortcutTarget.size() - 2);
        EXPECT_EQ(std::string(shortcut.begin(), shortcut.end()), gbk(target));
        // Packing has to succeed even where the default target names no packed file, as for
        // "many", which holds no many.exe. The check of stderr below therefore covers only folders
        // with one program; "空" also has one proposal, but its single file is a text, and the file
        // count leaves it out.
        const CommandResult packed = pack("gbsetup.toml", "setup.exe");
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        // The shortcut starts a program the installer carries whenever the folder has one program.
        if (c.runProposals.size() == 1 && c.files.size() > 1)
            EXPECT_EQ(packed.err, "") << "the shortcut's target is in the archive";
    }
}

// The proposed program, once its line is uncommented, is what the installer starts.
TEST_F(InitTest, TheProposedProgramRunsOnceUncommented) {
    // The program lies in a subfolder under another name than the folder's, so neither the
    // shortcut nor the program to run could be right by default.
    writeFile(dir / "我的软件/程序/主程序.exe", "MZ program");
    writeFile(dir / "我的软件/说明.txt", "readme");
    ASSERT_EQ(runCommand(runInit, {"我的软件"}).exitCode, 0);
    std::string starter = readFile("gbsetup.toml");
    const std::string commented = "# run_after_install = ";
    const std::size_t at = starter.find(commented);
    ASSERT_NE(at, std::string::npos) << starter;
    // Removes just "# ", the edit that a user would make.
    starter.erase(at, 2);
    writeFile(dir / "gbsetup.toml", starter);
    const CommandResult packed = pack("gbsetup.toml", "setup.exe");
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.err, "") << "both the shortcut's target and the program to run are in the archive";
    const InstallerSettings settings = installerSettings("setup.exe").settings;
    EXPECT_EQ(settings.runAfterInstall, gbk("我的软件\\程序\\主程序.exe"));
    // This one was set by init itself, without any edit, since the folder has a single program.
    EXPECT_EQ(settings.desktopShortcut, gbk("我的软件\\程序\\主程序.exe"));
}

// With several programs, doing what the config says picks one as the target and the program to run.
TEST_F(InitTest, ACandidateChosenAsTheConfigSaysLoads) {
    for (const char* file : {"suite/a.exe", "suite/tools/b.exe", "suite/c.exe"}) writeFile(dir / file, "MZ program");
    ASSERT_EQ(runCommand(runInit, {"suite"}).exitCode, 0);
    std::string config = readFile("gbsetup.toml");
    // The edits below follow this instruction, so its wording is checked along with them.
    ASSERT_NE(config.find("remove the \"# \" before it and before [shortcut]:"), std::string::npos) << config;
    // Two different programs are picked, to show that the target and the program to run are set
    // independently. The line breaks in the search texts make sure that the whole line matches,
    // with no remark after the path.
    for (const std::string line :
         {"# [shortcut]\n", "# target = 'suite\\tools\\b.exe'\n", "# run_after_install = 'suite\\c.exe'\n"}) {
        // Searched anew in each round, because every erase moves the text behind it.
        const std::size_t at = config.find(line);
        ASSERT_NE(at, std::string::npos) << line << config;
        config.erase(at, 2);
    }
    writeFile(dir / "gbsetup.toml", config);
    PackConfig loaded;
    std::string error;
    ASSERT_TRUE(loadPackConfig("gbsetup.toml", "", loaded, error)) << error << "\n" << config;
    const ByteBuffer& shortcut = loaded.fields[Field::DesktopShortcut];
    const ByteBuffer& run = loaded.fields[Field::RunAfterInstall];
    // The paths are plain ASCII, which reads the same in GBK, so no conversion is needed here.
    EXPECT_EQ(std::string(shortcut.begin(), shortcut.end()), "suite\\tools\\b.exe");
    EXPECT_EQ(std::string(run.begin(), run.end()), "suite\\c.exe");
}

// A program whose path holds blanks, proposed by init, packs without a warning once uncommented,
// with or without arguments: as the installer, pack takes the first part that names a file.
TEST_F(InitTest, AProposedPathWithBlanksIsFoundInTheArchive) {
    // Cut at the first blank, the command would be just "My", which names no file in the archive.
    // A run without a warning therefore shows that the search goes on past blanks.
    writeFile(dir / "My App/My App.exe", "MZ program");
    writeFile(dir / "My App/read me.txt", "readme");
    ASSERT_EQ(runCommand(runInit, {"My App"}).exitCode, 0);
    const std::string starter = readFile("gbsetup.toml");
    const std::string commented = "# run_after_install = 'My App\\My App.exe'";
    const std::size_t at = starter.find(commented);
    ASSERT_NE(at, std::string::npos) << starter;
    for (const std::string arguments : {"", " /first run"}) {
        SCOPED_TRACE(arguments);
        // Each round starts from the untouched starter, so `at` and the length of `commented` stay
        // right.
        std::string config = starter;
        config.replace(at, commented.size(), "run_after_install = 'My App\\My App.exe" + arguments + "'");
        writeFile(dir / "gbsetup.toml", config);
        const CommandResult packed = pack("gbsetup.toml", "setup.exe");
        ASSERT_EQ(packed.exitCode, 0) << packed.err;
        EXPECT_EQ(packed.err, "");
    }
    // A program that is not there is still named.
    writeFile(dir / "gbsetup.toml", starter.substr(0, at) + "run_after_install = 'My App\\Other App.exe /x'" +
                                        starter.substr(at + commented.size()));
    // A program missing from the archive is a warning, not an error: packing still ends with 0,
    // and the message quotes the whole value with its arguments.
    const CommandResult missing = pack("gbsetup.toml", "setup.exe");
    ASSERT_EQ(missing.exitCode, 0) << missing.err;
    EXPECT_NE(missing.err.find("run_after_install \"My App\\Other App.exe /x\" is not in the archive"),
              std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace gbsetup::packer
