// The installer's own icon: the stub's icon group replaced by the package's icon. Proven
// on a small Windows program built here with the cross compiler and run under Wine.
#include <gtest/gtest.h>

#include <algorithm>

#include "package/installer_options.h"
#include "package/pe_payload.h"
#include "packer/commands.h"
#include "packer/exe_resources.h"
#include "packer/files.h"
#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// Checks what rebuildExeResources does to a Windows executable, both on hand-built byte images and
// on real programs compiled for the test. The fixture ExeIconTest builds a probe in a temporary
// folder; its tests change or pack a probe, run it under Wine and compare the text it prints with
// text computed here from the same icon or options bytes. The other tests stay in memory: they
// patch small images, rebuild them and read the result back with findOptionsResource or a second
// rebuild. The helper here sets the icon alone and leaves the options change at its default.
bool replaceExeIcon(ByteView exe, ByteView ico, ByteBuffer& out, std::string& error) {
    ResourceChanges changes;
    changes.icon = ico;
    return rebuildExeResources(exe, changes, out, error);
}

// Single quotes keep spaces and shell characters in a path literal; the path itself must hold no
// single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// "WxH bytes" for each image of an .ico file, in its order.
std::string icoImages(const std::string& ico) {
    std::string lines;
    // The cast to unsigned char keeps bytes from 0x80 up from turning negative and spoiling the
    // sums below.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(ico[at]); };
    const unsigned count = byte(4) | byte(5) << 8;
    for (unsigned i = 0; i < count; ++i) {
        // A 6-byte header comes first, then 16 bytes for each image.
        const std::size_t e = 6 + i * 16;
        // The top byte becomes unsigned before the shift, since shifting an int by 24 could reach
        // its sign bit.
        const unsigned size = byte(e + 8) | byte(e + 9) << 8 | byte(e + 10) << 16 | unsigned(byte(e + 11)) << 24;
        // Width and height have one byte each, so 0 stands for 256. The icon from oneImageIco()
        // gives "16x16 1128".
        lines += std::to_string(byte(e) ? byte(e) : 256) + "x" + std::to_string(byte(e + 1) ? byte(e + 1) : 256) + " " +
                 std::to_string(size) + "\n";
    }
    return lines;
}

// Each test gets its own fixture object and so its own folder and freshly built probe.exe. Where a
// tool is absent the tests are skipped, not failed.
class ExeIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This comes first because the paths below are built from the source folder; a skip
        // returns from SetUp and the test body does not run.
        if (sourceFolder().empty()) GTEST_SKIP() << "GBSETUP_SOURCE_DIR is not set";
        if (shell("command -v x86_64-w64-mingw32-gcc >/dev/null && command -v x86_64-w64-mingw32-windres >/dev/null") !=
            0)
            GTEST_SKIP() << "no MinGW cross compiler";
        if (shell("test -x /usr/lib/wine/wine64") != 0) GTEST_SKIP() << "no Wine";
        const fs::path data = sourceFolder() / "tests/data/packer";
        // windres runs inside the temporary folder, so the script, the manifest and probe.ico have
        // to be there before the build.
        fs::copy_file(data / "icon_probe.rc", dir / "icon_probe.rc");
        fs::copy_file(data / "probe.manifest", dir / "probe.manifest");
        fs::copy_file(sourceFolder() / "example/art/icon.ico", dir / "package.ico");
        writeFile(dir / "probe.ico", oneImageIco());
        // The steps are joined by &&, so 0 means that both the resource compiler and the C
        // compiler succeeded. A failure here keeps the test body from running without a probe.
        ASSERT_EQ(shell("cd " + quoted(dir.path()) +
                        " && x86_64-w64-mingw32-windres icon_probe.rc -O coff -o probe.res.o"
                        " && x86_64-w64-mingw32-gcc -Os -s " +
                        quoted(data / "icon_probe.c") + " probe.res.o -o probe.exe"),
                  0);
    }

    // A 16 × 16, 32-bit icon: one image, so the replacement changes the count.
    static std::string oneImageIco() {
        std::string bmp(40, '\0');
        // The bitmap header: its own size 40, width 16, height 32, one plane, 32 bits per pixel.
        // The height is twice the icon's because it counts the colour rows and the mask rows
        // together.
        bmp[0] = 40, bmp[4] = 16, bmp[8] = 32, bmp[12] = 1, bmp[14] = 32;
        // 1,024 bytes of pixels, then a mask of 16 rows, each 16 bits padded to 4 bytes: 40 +
        // 1,024 + 64 = 1,128 bytes in all.
        bmp += std::string(16 * 16 * 4, '\x80') + std::string(16 * 4, '\0');
        // The explicit lengths here and below are needed because the literals hold zero bytes;
        // without them the string would end at the first one.
        std::string ico("\0\0\1\0\1\0", 6);
        ico += std::string("\x10\x10\0\0\1\0\x20\0", 8);
        const std::uint32_t size = static_cast<std::uint32_t>(bmp.size());
        // Little-endian: 1,128 is 0x468, stored as 68 04 00 00.
        ico += std::string{char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
        // The image starts at 0x16 = 22, just past the 6-byte header and the single 16-byte entry.
        ico += std::string("\x16\0\0\0", 4);
        return ico + bmp;
    }

    // Runs a Windows program under Wine; its output in `out`.
    int runUnderWine(const fs::path& exe, std::string& out) {
        // Each run overwrites the same log, so `out` holds the latest run alone. Standard error is
        // dropped to keep other messages out of the compared text.
        const fs::path log = dir / "wine-out.txt";
        const int code = shell(quoted(sourceFolder() / "scripts/wine-run.sh") + " " + quoted(exe) + " >" + quoted(log) +
                               " 2>/dev/null");
        out = readFile(log);
        // Windows text output ends lines with CR LF, while the expected strings use LF alone.
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        return code;
    }

    TempFolder dir;
};

TEST_F(ExeIconTest, RebuiltResourcesLoadAndTheProgramStillRuns) {
    std::string out;
    // The baseline: the probe reports its own icon in the format of icoImages(), so a different
    // answer after the replacement comes from the new icon.
    ASSERT_EQ(runUnderWine(dir / "probe.exe", out), 0) << out;
    ASSERT_EQ(out, icoImages(oneImageIco()));

    ByteBuffer exe, ico, replaced;
    std::string error;
    ASSERT_TRUE(readFileBytes((dir / "probe.exe").string(), 1u << 20, exe, error));
    ASSERT_TRUE(readFileBytes((dir / "package.ico").string(), 1u << 20, ico, error));
    ASSERT_TRUE(replaceExeIcon(exe, ico, replaced, error)) << error;
    writeFile(dir / "replaced.exe", std::string(replaced.begin(), replaced.end()));

    // The relocation section moved behind the grown resources; both directories still name
    // their sections, and the program still starts.
    const std::string objdump = "x86_64-w64-mingw32-objdump -p " + quoted(dir / "replaced.exe");
    // The pipeline's exit code is grep's, so 0 means the line was found. -F takes the square
    // brackets literally instead of as a character class.
    EXPECT_EQ(shell(objdump + " | grep -qF 'Resource Directory [.rsrc]'"), 0);
    EXPECT_EQ(shell(objdump + " | grep -qF 'Base Relocation Directory [.reloc]'"), 0);
    EXPECT_EQ(runUnderWine(dir / "replaced.exe", out), 0) << out;
    EXPECT_EQ(out, icoImages(std::string(ico.begin(), ico.end())));
    // The manifest, another resource, is carried over.
    EXPECT_EQ(
        shell("x86_64-w64-mingw32-windres -i " + quoted(dir / "replaced.exe") + " -O rc | grep -q gbsetup.iconprobe"),
        0);
}

TEST_F(ExeIconTest, PackedInstallerShowsThePackageIconVerifiesAndSigns) {
    writeFile(dir / "program/app.exe", "MZ app");
    writeFile(dir / "gbsetup.toml", "name = \"示例\"\nsource = \"program\"\nicon = \"package.ico\"\n");
    // The probe serves as the stub, so running the finished installer prints the icon that pack
    // put into it.
    const CommandResult packed =
        runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "probe.exe").string(),
                             "--out", (dir / "setup.exe").string()});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    std::string out;
    EXPECT_EQ(runUnderWine(dir / "setup.exe", out), 0);
    EXPECT_EQ(out, icoImages(readFile(dir / "package.ico")));
    EXPECT_EQ(runCommand(runVerify, {(dir / "setup.exe").string()}).exitCode, 0);

    const std::string d = quoted(dir.path());
    // One chain makes a self-signed certificate, signs the installer and checks the signature. The
    // certificate is its own issuer, hence its use as the CA file; -nodes leaves the key
    // unencrypted, so nothing asks for a passphrase.
    ASSERT_EQ(shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=gbsetup-test -keyout " + d +
                    "/key.pem -out " + d + "/cert.pem >/dev/null 2>&1 && osslsigncode sign -certs " + d +
                    "/cert.pem -key " + d + "/key.pem -in " + d + "/setup.exe -out " + d +
                    "/signed.exe >/dev/null && osslsigncode verify -CAfile " + d + "/cert.pem " + d +
                    "/signed.exe >/dev/null 2>&1"),
              0);
    // Signing adds a certificate table to the file, and the package must still verify and the
    // program still start with it there.
    EXPECT_EQ(runCommand(runVerify, {(dir / "signed.exe").string()}).exitCode, 0);
    EXPECT_EQ(runUnderWine(dir / "signed.exe", out), 0);

    // The same configuration still names package.ico, so only the switch can account for the stub
    // keeping its icon.
    const CommandResult kept =
        runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "probe.exe").string(),
                             "--out", (dir / "plain.exe").string(), "--no-exe-icon"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    EXPECT_EQ(runUnderWine(dir / "plain.exe", out), 0);
    EXPECT_EQ(out, icoImages(oneImageIco())) << "the stub's own icon";
}

std::string hex(const ByteBuffer& bytes) {
    std::string out;
    // Two digits and the terminating zero. "stale" becomes 7374616c65.
    char digits[3];
    for (std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// The loader itself finds the options pack writes, in a stub that had no resources (a section
// is added) and in one whose resources hold named entries around them and stale options.
TEST_F(ExeIconTest, TheLoaderFindsThePackedOptionsWithAndWithoutEarlierResources) {
    const fs::path data = sourceFolder() / "tests/data/packer";
    const std::string include = " -I " + quoted(sourceFolder() / "src") + " ";
    fs::copy_file(data / "options_probe.rc", dir / "options_probe.rc");
    // Both programs come from the same source; only the first is linked with the compiled
    // resources.
    ASSERT_EQ(shell("cd " + quoted(dir.path()) + " && x86_64-w64-mingw32-windres" + include +
                    "options_probe.rc -O coff -o options.res.o && x86_64-w64-mingw32-gcc -Os -s" + include +
                    quoted(data / "options_probe.c") +
                    " options.res.o -o with-resources.exe && x86_64-w64-mingw32-gcc"
                    " -Os -s" +
                    include + quoted(data / "options_probe.c") + " -o bare.exe"),
              0);
    std::string out;
    ASSERT_EQ(runUnderWine(dir / "bare.exe", out), 0);
    EXPECT_EQ(out, "GBSETUP_OPTIONS: none\nAAA: none\nZZZ: none\n");
    // Named resource entries are kept sorted, so AAA and ZZZ lie on either side of GBSETUP_OPTIONS
    // and show whether the order survives a rebuild.
    ASSERT_EQ(runUnderWine(dir / "with-resources.exe", out), 0);
    EXPECT_EQ(out, "GBSETUP_OPTIONS: " + hex({'s', 't', 'a', 'l', 'e'}) + "\nAAA: " + hex({'f', 'i', 'r', 's', 't'}) +
                       "\nZZZ: " + hex({'l', 'a', 's', 't'}) + "\n");

    writeFile(dir / "program/app.exe", "MZ app");
    writeFile(dir / "gbsetup.toml",
              "name = \"示例\"\nsource = \"program\"\npublisher = \"示例公司\"\nunattended = false\n"
              "cover_link = \"https://example.invalid/\"\n");
    // What pack should derive from the configuration: the publisher in GBK, two bytes for each of
    // its four characters, and the uninstaller flag set although the configuration does not
    // mention it.
    InstallerOptions expected;
    expected.uninstaller = true;
    expected.publisher = "\xca\xbe\xc0\xfd\xb9\xab\xcb\xbe";
    expected.coverLink = "https://example.invalid/";
    ByteBuffer options;
    std::string error;
    ASSERT_TRUE(writeInstallerOptions(expected, options, error));
    // Both rounds write the same setup.exe, so each must run it before the next pack replaces it.
    for (const char* stub : {"bare.exe", "with-resources.exe"}) {
        const CommandResult packed =
            runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / stub).string(), "--out",
                                 (dir / "setup.exe").string()});
        ASSERT_EQ(packed.exitCode, 0) << stub << ": " << packed.err;
        ASSERT_EQ(runUnderWine(dir / "setup.exe", out), 0) << stub;
        const bool bare = std::string(stub) == "bare.exe";
        // The stale options must give way to the new ones while the neighbours keep their bytes;
        // the bare stub has no neighbours to keep.
        EXPECT_EQ(out, "GBSETUP_OPTIONS: " + hex(options) +
                           "\nAAA: " + (bare ? "none" : hex({'f', 'i', 'r', 's', 't'})) +
                           "\nZZZ: " + (bare ? "none" : hex({'l', 'a', 's', 't'})) + "\n")
            << stub;
    }
}

// An icon whose `count` entries all point at one image of `imageBytes`.
std::string iconOfOneImage(std::uint32_t count, std::uint32_t imageBytes) {
    ByteWriter ico;
    ico.u16(0).u16(1).u16(count);
    // All entries carry the same offset, the first byte after the directory, so the file stays
    // small while the sizes it declares add up: 65,535 entries of 67,584 bytes declare
    // 4,429,117,440 bytes in a file of about 1.1 MB.
    for (std::uint32_t i = 0; i < count; ++i)
        ico.u8(16).u8(16).u8(0).u8(0).u16(1).u16(32).u32(imageBytes).u32(6 + count * 16);
    // The image is filler, so an accepted case depends on counts and sizes, not on a picture that
    // can be decoded.
    return stringOf(ico.raw(std::string(imageBytes, 'i')).bytes);
}

// Run under AddressSanitizer too: the first icon once made the rebuilt section's 32-bit
// offsets wrap past 4 GiB and write outside the buffer.
TEST(ExeIcon, TakesIconsOnlyWithinItsLimits) {
    const ByteBuffer stub = bytesOf(peWithIconGroup());
    // The cases sit on both sides of two limits. 257 images break the count; 256 images of 1 MiB
    // pass it but break the total; 256 of 64 KiB come to exactly 16 MiB and are taken, so both
    // limits are inclusive.
    const struct {
        const char* what;
        std::string ico;
        const char* mustMention;  // empty: the icon is taken
    } cases[] = {
        {"65535 entries at one 66 KB image, over 4 GiB in all", iconOfOneImage(65535, 66 << 10), "at most 256"},
        {"257 images", iconOfOneImage(257, 100), "at most 256"},
        {"256 entries at one 1 MiB image", iconOfOneImage(256, 1 << 20), "256 MiB; an icon may hold at most 16 MiB"},
        {"256 images of 64 KiB, 16 MiB in all", iconOfOneImage(256, 64 << 10), ""},
        {"one image", iconOfOneImage(1, 1128), ""},
    };
    for (const auto& c : cases) {
        ByteBuffer out;
        std::string error;
        const bool taken = replaceExeIcon(stub, bytesOf(c.ico), out, error);
        if (*c.mustMention == '\0') {
            ASSERT_TRUE(taken) << c.what << ": " << error;
            // A lower bound only: for one image of 1,128 bytes the icon file has 1,150, so the
            // output must exceed 1,144.
            EXPECT_GT(out.size(), c.ico.size() - 6) << c.what;
            // The rebuilt resources read back: the icon can be replaced again.
            ByteBuffer again;
            EXPECT_TRUE(replaceExeIcon(out, bytesOf(iconOfOneImage(1, 40)), again, error)) << c.what << ": " << error;
        } else {
            EXPECT_FALSE(taken) << c.what;
            EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(ExeIcon, RefusesWhatItCannotRebuild) {
    ByteBuffer out;
    std::string error;
    const std::string pe = minimalPe();
    const ByteBuffer noResources(pe.begin(), pe.end());
    // A header that promises one image but has no entry after it. The error must still be about
    // the stub's lack of an icon group.
    const std::string ico("\0\0\1\0\1\0", 6);
    EXPECT_FALSE(replaceExeIcon(noResources, ByteBuffer(ico.begin(), ico.end()), out, error));
    EXPECT_NE(error.find("no icon group"), std::string::npos) << error;
    EXPECT_FALSE(replaceExeIcon(ByteBuffer{'M', 'Z'}, ByteBuffer(), out, error));
}

// EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be used
// in a function that returns one.
ByteBuffer optionsFor(const char* publisher) {
    InstallerOptions options;
    options.publisher = publisher;
    ByteBuffer bytes;
    std::string error;
    EXPECT_TRUE(writeInstallerOptions(options, bytes, error)) << error;
    return bytes;
}

// Options in, options out: a stub without resources gains a section; rebuilt again (as a
// stub that already carries options would be), it holds the new options alone.
TEST(ExeResources, OptionsAreAddedThenReplaced) {
    const ByteBuffer first = optionsFor("first"), second = optionsFor("second");
    // One stub has no resource section and the other already has an icon group, so both adding and
    // extending are covered.
    for (const std::string& stub : {minimalPe(), peWithIconGroup()}) {
        ResourceChanges changes;
        changes.options = first;
        ByteBuffer once, twice;
        std::string error;
        ASSERT_TRUE(rebuildExeResources(bytesOf(stub), changes, once, error)) << error;
        changes.options = second;
        // The input is the first rebuild's own output, which must therefore be an image the
        // rebuild accepts.
        ASSERT_TRUE(rebuildExeResources(once, changes, twice, error)) << error;
        ByteView found;
        ASSERT_EQ(findOptionsResource(twice, found, error), ResourceLookup::Found) << error;
        EXPECT_TRUE(bytesEquals(found, second));
        EXPECT_EQ(twice.size(), once.size()) << "nothing of the first options is left";
        PeLayout layout;
        ASSERT_TRUE(readPeLayout(twice, layout));
        // The image ends where the file does, the same condition the rebuild sets for its input
        // when it refuses data after the image.
        EXPECT_EQ(layout.imageEnd, twice.size());
        ByteView none;
        // The untouched stub must read as Absent, not Damaged: having no options is a normal
        // state.
        EXPECT_EQ(findOptionsResource(bytesOf(stub), none, error), ResourceLookup::Absent);
    }
}

TEST(ExeResources, RefusesImagesARebuildWouldBreak) {
    // The optional header at 0x58 takes 0xE0 bytes and the one section header 40, giving 0x160. A
    // second header would fill the next 40 bytes, so a nonzero byte at +39, its last, is enough to
    // take the room away.
    const std::size_t sectionTableEnd = 0x58 + 0xE0 + 40;
    // Data directories start 96 bytes into the optional header, 8 bytes each: number 2 is the
    // resources, number 4 the certificates. In a section header, +8 is the size in memory, +12 the
    // address and +20 the file offset. The resource tree case moves the directory to 0x2010, 16
    // bytes past its section's start at 0x2000.
    const struct {
        const char* what;
        std::string image;
        // Each case names its own reason, so an image refused for a different one fails the test.
        const char* mustMention;
    } cases[] = {
        {"no room after the section table", patched(minimalPe(), sectionTableEnd + 39, "\x01"),
         "no room for a resource section"},
        {"signed",
         patched(minimalPe(), 0x58 + 96 + 4 * 8, std::string("\x00\x04\0\0\x08\0\0\0", 8)) + std::string(8, 'c'),
         "the image is signed"},
        {"a symbol table", patched(minimalPe(), 0x44 + 8, std::string("\x00\x04\0\0", 4)) + std::string(4, '\0'),
         "symbol table"},
        {"data after the image", minimalPe() + "appended", "data follows the image"},
        // Found by the options fuzzer: the rebuild cut the file where the resources began.
        {"the code's data after the resources'",
         patched(peWithIconGroup(), 0x58 + 0xE0 + 20, std::string("\x00\x06", 2)) + minimalPe().substr(0x200, 0x200),
         "a section's data lies after the resources' in the file"},
        {"the code after the resources in memory",
         patched(peWithIconGroup(), 0x58 + 0xE0 + 12, std::string("\x00\x30", 2)),
         "a section lies after the resources in memory"},
        {"the resource tree inside its section",
         patched(patched(peWithIconGroup(), 0x58 + 96 + 2 * 8, std::string("\x10\x20", 2)), 0x58 + 0xE0 + 40 + 8,
                 std::string("\x00\x02", 2)),
         "the resource section holds more than the resources"},
        {"two bytes", "MZ", "not a PE image"},
    };
    for (const auto& c : cases) {
        ResourceChanges changes;
        // The options are valid, which leaves the image as the cause of the refusal.
        const ByteBuffer options = optionsFor("p");
        changes.options = options;
        ByteBuffer out;
        std::string error;
        EXPECT_FALSE(rebuildExeResources(bytesOf(c.image), changes, out, error)) << c.what;
        EXPECT_NE(error.find(c.mustMention), std::string::npos) << c.what << ": " << error;
    }
}

// minimalPe() with a resource section whose root holds `entries` named entries, all pointing at
// one name of `nameUnits` UTF-16 units and one 4-byte resource: a small file whose names, copied
// for every entry, come to entries × (2 + 2 × nameUnits) bytes.
std::string peWithOneNameForEveryEntry(std::uint32_t entries, std::uint32_t nameUnits) {
    // The layout is the 16-byte root, 8 bytes per entry, the shared name, its data entry and the
    // data. With 16 entries and 65,535 units the name is at 144, the data entry at 131,216 and the
    // data at 131,232.
    const std::uint32_t nameAt = 16 + entries * 8;
    // The name takes a 2-byte length and 2 bytes per unit; the sum is rounded up to a multiple of
    // 4 to align the data entry.
    const std::uint32_t dataEntryAt = (nameAt + 2 + nameUnits * 2 + 3) / 4 * 4;
    const std::uint32_t dataAt = dataEntryAt + 16, size = dataAt + 4;
    const std::uint32_t rawSize = (size + 0x1FF) / 0x200 * 0x200;
    std::string f = minimalPe() + std::string(rawSize, '\0');
    // The new section header follows the existing one, and its contents start at 0x400, where
    // minimalPe() ends.
    const std::size_t section = kOptionalHeader + 0xE0 + 40, r = 0x400;
    put16(f, kCoffHeader + 2, 2);
    put32(f, kOptionalHeader + 56, (0x2000 + size + 0xFFF) / 0x1000 * 0x1000);  // size of image
    put32(f, kOptionalHeader + 96 + 2 * 8, 0x2000);                             // the resource directory
    put32(f, kOptionalHeader + 96 + 2 * 8 + 4, size);
    f.replace(section, 5, ".rsrc");
    put32(f, section + 8, size);
    put32(f, section + 12, 0x2000);
    put32(f, section + 16, rawSize);
    put32(f, section + 20, 0x400);
    put32(f, section + 36, 0x40000040);
    put16(f, r + 12, entries);  // named entries
    for (std::uint32_t i = 0; i < entries; ++i) {
        // The high bit marks a name offset instead of a numeric id. In the second word it stays
        // clear, so the entry leads straight to data and not to a subdirectory.
        put32(f, r + 16 + i * 8, 0x80000000 | nameAt);
        put32(f, r + 16 + i * 8 + 4, dataEntryAt);
    }
    put16(f, r + nameAt, nameUnits);
    for (std::uint32_t u = 0; u < nameUnits; ++u) put16(f, r + nameAt + 2 + u * 2, 'N');
    // A data entry holds an address in the loaded image, so the section's 0x2000 is added; the
    // offsets above count from the start of the resources.
    put32(f, r + dataEntryAt, 0x2000 + dataAt);
    put32(f, r + dataEntryAt + 4, 4);
    return f;
}

// 4,096 entries sharing one name of 65,535 units: 128 KiB of names in the file, 512 MiB once
// every entry has its copy. The names count with the data against the resources' 256 MiB, and
// are counted before any is copied; the reader says how much it was asked to hold.
TEST(ExeResources, NamesSharedByManyEntriesCountAgainstTheResourcesLimit) {
    // 4,096 × (2 + 2 × 65,535) = 536,870,912. Reader and rebuild must both refuse with this same
    // sum.
    const std::string refusal = "come to 536870912 bytes, more than 268435456";
    const ByteBuffer hostile = bytesOf(peWithOneNameForEveryEntry(4096, 65535));
    ASSERT_LT(hostile.size(), 200u << 10);
    ByteView data;
    std::string error;
    EXPECT_EQ(findOptionsResource(hostile, data, error), ResourceLookup::Damaged);
    EXPECT_NE(error.find(refusal), std::string::npos) << error;
    ResourceChanges changes;
    const ByteBuffer options = optionsFor("p");
    changes.options = options;
    ByteBuffer out;
    EXPECT_FALSE(rebuildExeResources(hostile, changes, out, error));
    EXPECT_NE(error.find(refusal), std::string::npos) << error;

    // The same names for fewer entries are read, and the image rebuilt with its options.
    const ByteBuffer sound = bytesOf(peWithOneNameForEveryEntry(16, 65535));
    EXPECT_EQ(findOptionsResource(sound, data, error), ResourceLookup::Absent) << error;
    ASSERT_TRUE(rebuildExeResources(sound, changes, out, error)) << error;
    ASSERT_EQ(findOptionsResource(out, data, error), ResourceLookup::Found) << error;
    EXPECT_TRUE(bytesEquals(data, options));
}

}  // namespace
}  // namespace gbsetup::packer
