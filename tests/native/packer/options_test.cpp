// The installer options through the packer: pack always writes them into the installer's
// resources, inspect shows them, verify refuses them damaged.
#include <gtest/gtest.h>

#include "package/installer_options.h"
#include "package/package.h"
#include "package/pe_payload.h"
#include "packer/commands.h"
#include "packer/exe_resources.h"
#include "packer/installer.h"
#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;

// The installer's image: everything before its package.
std::string imagePart(const std::string& installer) {
    const ByteBuffer bytes = bytesOf(installer);
    // The package is a view into bytes, so the distance between the two pointers is the image's
    // length. It serves as an index into installer because both hold the same bytes.
    return installer.substr(0, appendedPackage(bytes).data() - bytes.data());
}

// The options as read back from the installer's resources with the packer's resource reader.
OptionsReading carriedOptions(const std::string& installer) {
    // Held in a local because resource is a view into these bytes, which must stay alive until the
    // options are read.
    const ByteBuffer bytes = bytesOf(installer);
    ByteView resource;
    std::string error;
    EXPECT_EQ(findOptionsResource(bytes, resource, error), ResourceLookup::Found) << error;
    return readInstallerOptions(resource);
}

// An icon of one 16 × 16 image whose bytes are easy to find.
const std::string kIconImage = [] {
    std::string image;
    while (image.size() < 1128) image += "PACKAGE-ICON-IMAGE;";
    // 60 repeats of the 19 characters give 1140 bytes, cut here to 1128: what a 16 × 16 icon at 32
    // bits takes, with 40 for the header, 1024 for the pixels and 64 for the mask.
    return image.substr(0, 1128);
}();
// A 6-byte header (type 1, one image), then one 16-byte entry: 16 × 16, 1 plane, 32 bits, 0x468 =
// 1128 bytes of image at offset 0x16 = 22. The length is passed because the text holds zero bytes,
// and both numbers must follow if kIconImage changes size. kIconImage must also stay defined
// above, since it is initialized first.
const std::string kIcon = std::string(
                              "\0\0\1\0\1\0"
                              "\x10\x10\0\0\1\0\x20\0"
                              "\x68\x04\0\0"
                              "\x16\0\0\0",
                              22) +
                          kIconImage;

class OptionsPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "program/app.exe", "MZ program");
        writeFile(dir / "icon.ico", kIcon);
        ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    }
    // The variable belongs to the whole process and would otherwise stay set for the tests that
    // run afterwards.
    void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }

    // Runs the pack command on a fresh stub and config. Each call uses the same file names in dir,
    // so a test reads setup.exe before it packs again. The config lines follow name and source,
    // and the icon is used only when they ask for it.
    CommandResult pack(const std::string& stub, const std::string& configLines, bool noExeIcon) {
        writeFile(dir / "stub.exe", stub);
        writeFile(dir / "gbsetup.toml", "name = \"示例\"\nsource = \"program\"\n" + configLines);
        std::vector<std::string> args = {"--config", (dir / "gbsetup.toml").string(),
                                         "--stub",   (dir / "stub.exe").string(),
                                         "--out",    (dir / "setup.exe").string()};
        if (noExeIcon) args.push_back("--no-exe-icon");
        return runCommand(runPack, args);
    }

    TempFolder dir;
};

TEST_F(OptionsPackTest, PackWritesTheOptionsIntoEveryStubWithOrWithoutTheIcon) {
    const InstallerOptions defaults{true, "", "", true, ""};
    // The publisher is in GBK, as the installer carries it, while the config line below gives it
    // in UTF-8; comparing the two also checks the conversion.
    const InstallerOptions chosen{false, "\xca\xbe\xc0\xfd\xb9\xab\xcb\xbe", "2.0", false, "https://example.invalid/"};
    const std::string chosenLines =
        "uninstaller = false\nunattended = false\npublisher = \"示例公司\"\nversion = \"2.0\"\n"
        "cover_link = \"https://example.invalid/\"\n";
    // The icon reaches the image only when the stub has an icon group, the config names an icon
    // and --no-exe-icon is absent, which is the fourth case alone. The options must arrive in all
    // five.
    const struct {
        const char* what;
        std::string stub;
        bool icon, noExeIcon;
        std::string lines;
        InstallerOptions options;
        bool iconInImage;
    } cases[] = {
        {"no resources, no icon", minimalPe(), false, false, "", defaults, false},
        {"no resources, the icon kept out", minimalPe(), true, true, chosenLines, chosen, false},
        {"an icon group, no icon", peWithIconGroup(), false, false, chosenLines, chosen, false},
        {"an icon group, the package's icon", peWithIconGroup(), true, false, "", defaults, true},
        {"an icon group, --no-exe-icon", peWithIconGroup(), true, true, chosenLines, chosen, false},
    };
    for (const auto& c : cases) {
        const CommandResult r = pack(c.stub, (c.icon ? "icon = \"icon.ico\"\n" : "") + c.lines, c.noExeIcon);
        // Stops the test on failure, since setup.exe could still be the one from the case before.
        ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        const std::string installer = readFile(dir / "setup.exe");
        const OptionsReading reading = carriedOptions(installer);
        EXPECT_EQ(reading.verdict, OptionsVerdict::Accepted) << c.what << ": " << reading.problem;
        EXPECT_EQ(reading.options, c.options) << c.what;
        // Only the image is searched, so a copy of the icon inside the package cannot count.
        EXPECT_EQ(imagePart(installer).find(kIconImage) != std::string::npos, c.iconInImage) << c.what;
        // Writing resources changes the image in front of the package, so the package must still
        // be found and accepted behind it.
        EXPECT_EQ(readPackage(appendedPackage(bytesOf(installer))).verdict, PackageVerdict::Accepted) << c.what;
        EXPECT_EQ(runCommand(runVerify, {(dir / "setup.exe").string()}).exitCode, 0) << c.what;
    }
    // A stub without an icon group cannot take the package's icon.
    const CommandResult r = pack(minimalPe(), "icon = \"icon.ico\"\n", false);
    // The second case above packs the same stub and icon successfully because it passes
    // --no-exe-icon.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the stub has no icon group (--no-exe-icon keeps the stub's own icon)"), std::string::npos)
        << r.err;
}

// `installer` with the options' bytes at `offset` (from their magic) replaced.
std::string withOptionsBytes(std::string installer, std::size_t offset, const std::string& bytes) {
    // The search covers the image only, so the same four letters inside the package cannot be
    // taken for the magic.
    const std::size_t magic = imagePart(installer).find("GBOP");
    EXPECT_NE(magic, std::string::npos);
    // As many bytes are replaced as are put in, so the length and all offsets after them stay the
    // same. Offset 4 comes right after the magic and holds the format version, so a 2 there makes
    // version 2.
    return installer.replace(magic + offset, bytes.size(), bytes);
}

// Packs once and derives every case from that installer's bytes, so the cases differ only in their
// options or in the resources around them.
TEST_F(OptionsPackTest, InspectShowsAndVerifyJudgesEveryKindOfOptions) {
    ASSERT_EQ(pack(minimalPe(),
                   "publisher = \"示例公司\"\nversion = \"2.0\"\nunattended = false\n"
                   "cover_link = \"https://example.invalid/\"\n",
                   false)
                  .exitCode,
              0);
    const std::string packed = readFile(dir / "setup.exe");
    // Put behind a bare stub below, this gives an installer with a package but no options.
    const std::string package = packed.substr(imagePart(packed).size());
    std::string brokenTree = packed;
    // Byte 14 of a resource directory is the low byte of its count of ID entries.
    brokenTree[0x400 + 14] = '\xff';  // the root directory of the section pack added claims 255 more entries

    // Absent options pass verify, while damaged ones and those of a newer format fail it. For a
    // newer format inspect shows the version alone, with no option values.
    const struct {
        const char* what;
        std::string installer;
        const char* text;         // inspect's options lines
        const char* json;         // inspect --json's "options" value
        const char* verifyError;  // empty: verify passes
    } cases[] = {
        {"packed", packed,
         "options:  format version 1\n  uninstaller: true\n  publisher: 示例公司\n  version: 2.0\n"
         "  unattended: false\n  coverLink: https://example.invalid/\n",
         "{\"verdict\":\"accepted\",\"formatVersion\":1,\"uninstaller\":true,\"publisher\":\"示例公司\",\"version\":"
         "\"2.0\","
         "\"unattended\":false,\"coverLink\":\"https://example.invalid/\"}",
         ""},
        {"no options", minimalPe() + package, "options:  no installer options\n", "null", ""},
        {"a flag of 2", withOptionsBytes(packed, 11, "\x02"), "options:  damaged: a flag is neither 0 nor 1\n",
         "{\"verdict\":\"damaged\",\"formatVersion\":1,\"problem\":\"a flag is neither 0 nor 1\"}",
         "the installer options are damaged: a flag is neither 0 nor 1"},
        {"format version 2", withOptionsBytes(packed, 4, "\x02"),
         "options:  format version 2, newer than this gbsetup reads\n",
         "{\"verdict\":\"unknownVersion\",\"formatVersion\":2}",
         "the installer options are of format version 2, newer than this gbsetup reads"},
        {"a damaged resource tree", brokenTree,
         "options:  damaged: the resources cannot be read: the resource section is damaged\n",
         "{\"verdict\":\"damaged\",\"formatVersion\":0,\"problem\":\"the resources cannot be read: the resource "
         "section is "
         "damaged\"}",
         "the installer options are damaged: the resources cannot be read"},
    };
    for (const auto& c : cases) {
        writeFile(dir / "case.exe", c.installer);
        const CommandResult text = runCommand(runInspect, {(dir / "case.exe").string()});
        // inspect reports damaged options and still exits with 0; only verify turns them into a
        // failure.
        EXPECT_EQ(text.exitCode, 0) << c.what;
        EXPECT_NE(text.out.find(c.text), std::string::npos) << c.what << ":\n" << text.out;
        const CommandResult json = runCommand(runInspect, {(dir / "case.exe").string(), "--json"});
        // The keys on both sides pin the whole value, so null or an object with an extra field
        // would not match by accident.
        EXPECT_NE(json.out.find(std::string(",\"options\":") + c.json + ",\"members\":["), std::string::npos)
            << c.what << ":\n"
            << json.out;
        const CommandResult verify = runCommand(runVerify, {(dir / "case.exe").string()});
        if (*c.verifyError == '\0') {
            EXPECT_EQ(verify.exitCode, 0) << c.what << ": " << verify.err;
        } else {
            EXPECT_EQ(verify.exitCode, 1) << c.what;
            // A search for part of the message, as the damaged tree's expected text stops before
            // the detail.
            EXPECT_NE(verify.err.find(c.verifyError), std::string::npos) << c.what << ": " << verify.err;
            // One newline means the fault is reported once, on a single line.
            EXPECT_EQ(std::count(verify.err.begin(), verify.err.end(), '\n'), 1) << c.what << ": " << verify.err;
        }
    }
}

}  // namespace
}  // namespace gbsetup::packer
