/*
 * Runs the pack, verify and inspect commands inside the test process on small scratch trees, and
 * checks their exit codes, messages and the bytes they write. The fixture lays out a stub, a
 * program folder, a licence and a config; its tests vary these or the options, pack, and read the
 * result back through the package reader or another command. Damage comes in two forms: a finished
 * installer is altered so that its digest no longer fits, or an altered archive is packaged afresh
 * so that the digest fits and only the archive checks can object.
 */
#include <gtest/gtest.h>

#include <random>

#include "package/package.h"
#include "package/pe_payload.h"
#include "packer/commands.h"
#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// The JSON value of `key` in inspect's one-line output, as written.
std::string jsonValue(const std::string& json, const std::string& key) {
    // The quotes and the colon are part of the search, so a key that is merely the tail of
    // another, or that occurs as a value, does not match. The first hit wins: for a key that
    // repeats per member, cut the text to that member first.
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return "<missing>";
    // Skips the two quotes and the colon: for the key solid found at 10, the value starts at 10 +
    // 5 + 3 = 18.
    const std::size_t start = at + key.size() + 3;
    std::size_t end = start;
    if (json[start] == '"') {
        // A backslash is stepped over together with the character after it, so an escaped quote
        // does not end the string. Both outer quotes stay in the result, which is why callers
        // compare with quoted text.
        for (end = start + 1; json[end] != '"'; ++end)
            if (json[end] == '\\') ++end;
        ++end;
    } else {
        // Suits numbers and booleans; a nested value would be cut at its first comma or brace.
        end = json.find_first_of(",}", start);
    }
    return json.substr(start, end - start);
}

class PackTest : public ::testing::Test {
protected:
    // FailuresLeaveNoOutput calls this again before each case, so it has to be repeatable: it
    // overwrites its own files and leaves everything else in the folder alone.
    void SetUp() override {
        writeFile(dir / "stub.exe", minimalPe());
        writeFile(dir / "program/示例.exe", "MZ program");
        writeFile(dir / "program/data/readme.txt", std::string(10000, 'r'));
        writeFile(dir / "licence.txt", "第一条\n第二条\n");
        writeConfig("");
        ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    }
    // The variable belongs to the whole process and would otherwise carry over into tests that run
    // later.
    void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }

    // Replaces the config as a whole, so the extra keys of an earlier call are gone. `extra` lands
    // at the top level of the TOML and must not repeat one of the four keys here, since TOML
    // forbids duplicate keys.
    void writeConfig(const std::string& extra) {
        writeFile(dir / "gbsetup.toml",
                  "name = \"示例\"\nsource = \"program\"\nlicence_text_file = \"licence.txt\"\n"
                  "run_after_install = '示例\\示例.exe'\n" +
                      extra);
    }

    // `extra` comes after the fixed arguments and carries options that replace config values, such
    // as --compression or --source.
    CommandResult pack(const std::string& out, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--config", (dir / "gbsetup.toml").string(),
                                         "--stub",   (dir / "stub.exe").string(),
                                         "--out",    (dir / out).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runCommand(runPack, args);
    }

    // Only the named files are left in the scratch folder: nothing partial stays behind.
    std::set<std::string> topLevelFiles() {
        // The iterator does not descend, so files under program/ are not listed.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.is_regular_file()) names.insert(e.path().filename().string());
        return names;
    }

    TempFolder dir;
};

TEST_F(PackTest, InstallerCarriesTheConfiguredPackageAfterTheStub) {
    const CommandResult r = pack("setup.exe");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string installer = readFile(dir / "setup.exe");
    // The stub's code section is carried unchanged (its headers change: it gains the options).
    EXPECT_EQ(installer.substr(0x200, 0x200), minimalPe().substr(0x200, 0x200));

    const ByteBuffer bytes(installer.begin(), installer.end());
    const PackageReading reading = readPackage(appendedPackage(bytes));
    ASSERT_EQ(reading.verdict, PackageVerdict::Accepted);
    // Texts are stored in GBK, two bytes for each of these characters, although the config is
    // UTF-8.
    EXPECT_EQ(reading.settings.softwareName, "\xca\xbe\xc0\xfd");
    // The licence file's line feed becomes CR LF, and its final line break is dropped.
    EXPECT_EQ(reading.settings.licenceText, "\xb5\xda\xd2\xbb\xcc\xf5\r\n\xb5\xda\xb6\xfe\xcc\xf5");
    EXPECT_EQ(reading.settings.runAfterInstall, "\xca\xbe\xc0\xfd\\\xca\xbe\xc0\xfd.exe");

    const CommandResult verify = runCommand(runVerify, {(dir / "setup.exe").string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;

    const CommandResult inspect = runCommand(runInspect, {(dir / "setup.exe").string(), "--json"});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    EXPECT_EQ(jsonValue(inspect.out, "digestOk"), "true");
    EXPECT_EQ(jsonValue(inspect.out, "computedDigest"), "\"" + reading.computedDigest + "\"");
    // Stored and recomputed digest are both held against the reader's own value, so inspect cannot
    // merely echo one of them.
    EXPECT_EQ(jsonValue(inspect.out, "storedDigest"), "\"" + reading.computedDigest + "\"");
    EXPECT_EQ(jsonValue(inspect.out, "softwareName"), "\"示例\"");
    EXPECT_EQ(jsonValue(inspect.out, "licenceTitle"), "\"许可协议\"") << "the default, as the installer holds it";
    EXPECT_EQ(jsonValue(inspect.out, "licenceText"), "\"第一条\\r\\n第二条\"");
    EXPECT_EQ(jsonValue(inspect.out, "archiveBytes"), std::to_string(reading.settings.archiveBytes.size()));
    EXPECT_EQ(jsonValue(inspect.out, "iconBytes"), "0");
    // The software name becomes the top folder in the archive: data/readme.txt is stored as
    // 示例/data/readme.txt.
    EXPECT_NE(inspect.out.find("\"name\":\"示例/data/readme.txt\""), std::string::npos) << inspect.out;
    for (const char* name :
         {"archiveBytes", "licenceTitle", "licenceText", "installTitle", "installText", "iconBytes", "coverBytes",
          "runAfterInstall", "processesToEnd", "desktopShortcut", "softwareName", "errorWebPage"})
        EXPECT_NE(jsonValue(inspect.out, name), "<missing>") << name;
    // Comparing the whole set makes a leftover temporary file fail the test as well.
    EXPECT_EQ(topLevelFiles(), (std::set<std::string>{"stub.exe", "gbsetup.toml", "licence.txt", "setup.exe"}));
}

// The config's compression, replaced by --compression; inspect names each member's method and
// says when only gbsetup and the installer read the archive.
TEST_F(PackTest, CompressionFromTheConfigOrTheOptionAndWhatInspectShows) {
    struct Case {
        const char* config;
        std::vector<std::string> options;
        const char* method;  // of readme.txt
        bool solid;
    };
    const Case cases[] = {
        {"", {}, "deflate", false},
        {"", {"--compression", "lzma"}, "lzma", false},
        {"compression = \"lzma\"\n", {}, "lzma", false},
        {"compression = \"lzma\"\n", {"--compression", "deflate"}, "deflate", false},
        {"compression = \"lzma\"\nsolid = true\n", {}, "solid", true},
    };
    for (const Case& c : cases) {
        // An option list is either empty or a flag and its value, so index 1 is the value.
        SCOPED_TRACE(std::string(c.config) + (c.options.empty() ? "" : c.options[1]));
        writeConfig(c.config);
        // The same output name is used in every round, so pack also has to replace an existing
        // installer.
        const CommandResult r = pack("setup.exe", c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(runCommand(runVerify, {(dir / "setup.exe").string()}).exitCode, 0);
        const CommandResult json = runCommand(runInspect, {(dir / "setup.exe").string(), "--json"});
        const std::size_t readme = json.out.find("\"name\":\"示例/data/readme.txt\"");
        ASSERT_NE(readme, std::string::npos) << json.out;
        // Cutting the output at readme.txt makes the first methodName found belong to that member;
        // this relies on inspect writing name before methodName.
        EXPECT_EQ(jsonValue(json.out.substr(readme), "methodName"), std::string("\"") + c.method + "\"");
        // In the solid case the method is also called "solid", but there no colon follows the
        // word, so jsonValue still finds the key.
        EXPECT_EQ(jsonValue(json.out, "solid"), c.solid ? "true" : "false");
        const CommandResult text = runCommand(runInspect, {(dir / "setup.exe").string()});
        EXPECT_NE(text.out.find(std::string(" ") + c.method + " "), std::string::npos) << text.out;
        // Compares two booleans, so the note must appear for a solid archive and must be absent
        // for the others.
        EXPECT_EQ(text.out.find("other ZIP tools do not") != std::string::npos, c.solid) << text.out;
    }
    struct Refusal {
        const char* config;
        const char* option;
        const char* mustMention;
    };
    // The first config is valid by itself; replacing its compression with deflate leaves solid
    // without the LZMA it needs. The check therefore has to run after the option is applied.
    for (const Refusal& c : {Refusal{"solid = true\ncompression = \"lzma\"\n", "deflate",
                                     "--compression deflate: solid = true needs compression = \"lzma\""},
                             Refusal{"", "zstd", "--compression zstd: must be \"deflate\" or \"lzma\""}}) {
        writeConfig(c.config);
        const CommandResult r = pack("refused.exe", {"--compression", c.option});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "refused.exe"));
    }
}

TEST_F(PackTest, PackingTwiceGivesIdenticalBytes) {
    // SetUp fixes SOURCE_DATE_EPOCH, and the two runs differ only in the output name, which must
    // not influence the bytes.
    ASSERT_EQ(pack("one.exe").exitCode, 0);
    ASSERT_EQ(pack("two.exe").exitCode, 0);
    EXPECT_EQ(readFile(dir / "one.exe"), readFile(dir / "two.exe"));
}

TEST_F(PackTest, FailuresLeaveNoOutput) {
    // An existing output shows more than an empty folder would: a failed run must neither delete
    // nor truncate what was there.
    writeFile(dir / "setup.exe", "an older installer");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* mustMention;
    };
    const Case cases[] = {
        {"non-GBK text", [&] { writeConfig("install_text = \"☃\"\n"); }, "install_text: holds the character \"☃\""},
        {"closing marker in a text", [&] { writeConfig("install_title = \"a</安装协议标题>b\"\n"); },
         "install_title: holds the package marker"},
        {"opening marker of a later field in a text", [&] { writeConfig("licence_title = \"<软件名称>x\"\n"); },
         "licence_title: holds the package marker"},
        {"stub that is no PE", [&] { writeFile(dir / "stub.exe", "text"); }, "not a Windows PE"},
        {"stub that carries a package",
         [&] {
             // ASSERT_EQ leaves only this lambda, so after a failed pack the loop still goes on
             // with the ordinary stub.
             ASSERT_EQ(pack("first.exe").exitCode, 0);
             fs::rename(dir / "first.exe", dir / "stub.exe");
         },
         "already carries"},
        {"file the installer cannot name", [&] { writeFile(dir / "program/nul.txt", "x"); }, "reserved device name"},
    };
    for (const Case& c : cases) {
        // Restores the stub and config that the previous case spoiled; setup.exe is not among the
        // files it writes, so the older installer stays in place.
        SetUp();
        c.arrange();
        const CommandResult r = pack("setup.exe");
        EXPECT_NE(r.exitCode, 0) << c.what;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(readFile(dir / "setup.exe"), "an older installer") << c.what;
        for (const std::string& name : topLevelFiles())
            EXPECT_EQ(name.find(".partial"), std::string::npos) << c.what << " left " << name;
        // SetUp does not delete this file, so it would make any later case fail for the wrong
        // reason. Removing a file that does not exist is no error.
        fs::remove(dir / "program/nul.txt");
    }
}

TEST_F(PackTest, ReadyZipIsCarriedAsItIs) {
    // Zipping from inside the folder gives member names without the software name in front, so
    // pack would have to alter the archive to add it. Needs the zip tool on the path.
    ASSERT_EQ(shell("cd '" + (dir / "program").string() + "' && zip -q -r ../ready.zip ."), 0);
    const CommandResult r = pack("setup.exe", {"--source", (dir / "ready.zip").string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string installer = readFile(dir / "setup.exe");
    const ByteBuffer bytes(installer.begin(), installer.end());
    const PackageReading reading = readPackage(appendedPackage(bytes));
    const std::string zip = readFile(dir / "ready.zip");
    EXPECT_EQ(reading.settings.archiveBytes.toBuffer(), ByteBuffer(zip.begin(), zip.end()));
}

TEST_F(PackTest, VerifyFindsDamage) {
    ASSERT_EQ(pack("setup.exe").exitCode, 0);
    std::string installer = readFile(dir / "setup.exe");
    const ByteBuffer packed(installer.begin(), installer.end());
    // The package is a view into `packed`, so subtracting the pointers gives its offset in the
    // installer; 200 bytes further lies inside the package, not the stub.
    const std::size_t middle = (appendedPackage(packed).data() - packed.data()) + 200;
    installer[middle] ^= 1;
    writeFile(dir / "damaged.exe", installer);
    const CommandResult r = runCommand(runVerify, {(dir / "damaged.exe").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("digest mismatch"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;

    const CommandResult inspect = runCommand(runInspect, {(dir / "damaged.exe").string(), "--json"});
    // Inspect reports a wrong digest as a finding, not as a failure, so it still exits with 0.
    EXPECT_EQ(inspect.exitCode, 0);
    EXPECT_EQ(jsonValue(inspect.out, "digestOk"), "false");

    // A damaged member with a matching digest: only the CRC check sees it.
    PackageFields fields;
    const std::string intact = readFile(dir / "setup.exe");
    const ByteBuffer intactBytes(intact.begin(), intact.end());
    const ByteBuffer good = readPackage(appendedPackage(intactBytes)).settings.archiveBytes.toBuffer();
    fields[Field::Archive] = good;
    const std::string nameText = "\xca\xbe\xc0\xfd.exe";  // the stored member "示例/示例.exe"
    const ByteBuffer name(nameText.begin(), nameText.end());
    // Finds the first occurrence, which is in the local header, because a ZIP's central directory
    // comes after the members. The match begins behind the folder part of the stored name.
    const auto at = std::search(good.begin(), good.end(), name.begin(), name.end());
    ASSERT_NE(at, good.end());
    // From the match, 8 name bytes, 9 extra-field bytes and 2 data bytes are skipped, so offset 19
    // hits the third byte of the member's data.
    fields[Field::Archive][(at - good.begin()) + name.size() + 9 + 2] ^= 0x20;  // past the extra field, into the data
    ByteBuffer package;
    std::string error;
    // The digest is computed over the already damaged archive, so it matches and verify gets as
    // far as the CRC.
    ASSERT_TRUE(writePackage(fields, package, error)) << error;
    writeFile(dir / "bad-crc.exe", minimalPe() + std::string(package.begin(), package.end()));
    const CommandResult crc = runCommand(runVerify, {(dir / "bad-crc.exe").string()});
    EXPECT_EQ(crc.exitCode, 1);
    EXPECT_NE(crc.err.find("CRC"), std::string::npos) << crc.err;
}

TEST_F(PackTest, UnreadableInputsGiveErrorsNotCrashes) {
    writeFile(dir / "text.exe", "not a program");
    writeFile(dir / "bare.exe", minimalPe());
    writeFile(dir / "garbage.exe", minimalPe() + "<\xb0\xb2\xd7\xb0\xca\xfd\xbe\xdd>junk");
    for (const std::string name : {"text.exe", "bare.exe", "garbage.exe", "missing.exe", ""}) {
        // The empty name stands for the scratch folder itself, so a directory is tried as input
        // too.
        const std::string path = name.empty() ? dir.path().string() : (dir / name).string();
        EXPECT_EQ(runCommand(runVerify, {path}).exitCode, 1) << path;
        const CommandResult inspect = runCommand(runInspect, {path});
        // For a package marker followed by junk, inspect only has to return; its exit code is left
        // open.
        if (name != "garbage.exe") {
            EXPECT_EQ(inspect.exitCode, 1) << path;
        }
    }
    // A wrong command line gives 2, here an option without its value and a missing path, whereas
    // unusable input gives 1.
    EXPECT_EQ(runCommand(runPack, {"--config"}).exitCode, 2);
    EXPECT_EQ(runCommand(runVerify, {}).exitCode, 2);
}

}  // namespace
}  // namespace gbsetup::packer

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// Damaged archives inside packages with a correct digest: verify and inspect give reasons,
// never a crash or a huge allocation.
TEST(DamagedArchives, VerifyAndInspectNeverCrash) {
    TempFolder dir;
    writeFile(dir / "program/a/b.txt", std::string(5000, 'b'));
    writeFile(dir / "program/c.bin", randomBytes(3000, 3000));
    writeFile(dir / "stub.exe", minimalPe());
    writeFile(dir / "gbsetup.toml", "name = \"T\"\nsource = \"program\"\n");
    ASSERT_EQ(runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "stub.exe").string(),
                                   "--out", (dir / "setup.exe").string()})
                  .exitCode,
              0);
    const std::string installer = readFile(dir / "setup.exe");
    const ByteBuffer installerBytes(installer.begin(), installer.end());
    const ByteBuffer archive = readPackage(appendedPackage(installerBytes)).settings.archiveBytes.toBuffer();

    // The fixed seed repeats the same damage in each run, so a failing round can be reproduced.
    std::mt19937 gen(7);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        ByteBuffer damaged = archive;
        const int kind = round % 3;
        if (kind == 0) {
            // The new length runs from 1 to the full size: never empty, but possibly not shortened
            // at all.
            damaged.resize(gen() % damaged.size() + 1);
        } else {
            // Overwrites one to four bytes: round 7 has kind 1 and 7 % 4 = 3, so it writes four. A
            // write may hit the same place twice or put back the value already there.
            for (int i = 0; i < 1 + round % 4; ++i) damaged[gen() % damaged.size()] = static_cast<std::uint8_t>(gen());
        }
        PackageFields fields;
        fields[Field::Archive] = damaged;
        ByteBuffer package;
        std::string error;
        // Damage that the package writer itself refuses yields no installer to test, and the round
        // does not count as refused.
        if (!writePackage(fields, package, error)) continue;
        writeFile(dir / "damaged.exe", minimalPe() + std::string(package.begin(), package.end()));
        const CommandResult verify = runCommand(runVerify, {(dir / "damaged.exe").string()});
        // Exit 0 is allowed because the damage may have changed nothing that verify checks.
        EXPECT_TRUE(verify.exitCode == 0 || verify.exitCode == 1);
        if (verify.exitCode == 1) {
            ++refused;
            EXPECT_EQ(std::count(verify.err.begin(), verify.err.end(), '\n'), 1) << verify.err;
        }
        EXPECT_EQ(runCommand(runInspect, {(dir / "damaged.exe").string(), "--json"}).exitCode, 0);
    }
    // Keeps the loop meaningful: if verify accepted nearly everything, the checks above would
    // still pass. More than 200 of the 300 rounds must be refused.
    EXPECT_GT(refused, 200);
}

}  // namespace
}  // namespace gbsetup::packer
