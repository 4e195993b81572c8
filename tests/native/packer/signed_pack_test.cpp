// gbsetup pack with a signing command: the installer and the uninstaller it writes are signed
// (checked with osslsigncode and the test certificate), a failing command leaves no output and
// shows its own output but never its arguments, and verify and inspect report the signatures.
#include <gtest/gtest.h>

#include <set>

#include "package/pe_payload.h"
#include "package/uninstaller_image.h"
#include "package/uninstaller_mark.h"
#include "packer/authenticode.h"
#include "packer/commands.h"
#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/signing_tools_posix.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// The software's name, 示例, in GBK: what the uninstaller's mark holds.
const Text kName = "\xca\xbe\xc0\xfd";

// Writes the items as double-quoted TOML strings, so the items a and b"c become ["a", "b\"c"], and
// no items give []. Quotes and backslashes are the only characters escaped: an item with a line
// break or another control character would make the config invalid.
std::string tomlList(const Arguments& items) {
    std::string list = "[";
    for (const std::string& item : items) {
        std::string escaped;
        for (const char c : item) escaped += c == '"' || c == '\\' ? std::string{'\\', c} : std::string{c};
        // The list starts as one bracket, so a size above 1 means that an item is already there
        // and a comma is due.
        list += (list.size() > 1 ? ", \"" : "\"") + escaped + "\"";
    }
    return list + "]";
}

// The uninstaller an installer file writes, as the installer makes it.
ByteBuffer writtenUninstaller(const std::string& installer, UninstallerSigning& signing) {
    const ByteBuffer bytes = bytesOf(installer);
    WholeView file(bytes);
    ByteBuffer image;
    EXPECT_TRUE(uninstallerImage(file, uninstallerMark(kName), image, signing));
    return image;
}

// Takes a copy and turns over the lowest bit of one byte. The byte is sure to differ and the
// length stays the same, so offsets read from the original still hold. The offset must lie inside
// the string.
std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

// Each test gets a fresh folder with a certificate, a stub and a program in it. A test writes a
// config, calls pack(), which runs the real command in this process's test support, and then looks
// at out/setup.exe. The uninstaller is not a file after packing: it has to be worked out from the
// installer's bytes.
class SignedPack : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test's body from running, so a missing signing tool shows
        // up as a failed setup and not as a string of packing errors.
        ASSERT_TRUE(makeTestCertificate(dir.path()));
        writeFile(dir / "stub.exe", minimalPe());
        writeFile(dir / "program/示例.exe", "MZ program");
    }

    // The config signs with the certificate beside it, named relative to the config's folder.
    void writeConfig(const Arguments& sign, const std::string& extra = "") {
        // The extra text goes in as it is, between source and sign, so it must bring its own line
        // break. With no arguments the sign key is left out altogether, which differs from an
        // empty list: that one is refused as a mistake.
        writeFile(dir / "gbsetup.toml", "name = \"示例\"\nsource = \"program\"\n" + extra +
                                            (sign.empty() ? "" : "sign = " + tomlList(sign) + "\n"));
    }
    // The certificate and the key are plain file names, so signing works only if the packer runs
    // the command in the config's folder. A test that packs with this command checks that as well.
    static Arguments osslsigncodeRelative(const std::string& digest = "sha256") {
        return {"osslsigncode", "sign", "-certs", "cert.pem", "-key", "key.pem",
                "-h",           digest, "-in",    "{in}",     "-out", "{out}"};
    }

    // The extra arguments go last because --sign takes whatever follows it; an --out after it
    // would become part of the signing command. Creating the output folder leaves an installer
    // that is already there in place.
    CommandResult pack(Arguments extra = {}) {
        Arguments args = {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "stub.exe").string(),
                          "--out",    (dir / "out/setup.exe").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        fs::create_directories(dir / "out");
        return runCommand(runPack, args);
    }

    // Lists the whole folder instead of asking for one name, so a temporary file left by the
    // signing shows up whatever it is called.
    std::set<std::string> outputFolder() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out")) names.insert(e.path().filename().string());
        return names;
    }

    // Both files verify with osslsigncode, and a byte changed in either fails it.
    void expectBothVerify(const std::string& what) {
        // The checks go from the outside in: the installer's own signature, then the uninstaller
        // made from the installer's bytes, its mark, and its signature. A failed ASSERT in here
        // leaves this helper only; the test that called it goes on.
        const std::string installer = readFile(dir / "out/setup.exe");
        EXPECT_TRUE(osslVerifies(dir.path(), dir / "out/setup.exe")) << what;
        UninstallerSigning signing;
        const ByteBuffer uninstaller = writtenUninstaller(installer, signing);
        ASSERT_EQ(signing, UninstallerSigning::Signed) << what;
        // In a signed uninstaller the certificate table stands after the mark. The mark must still
        // be found and accepted there, or the uninstaller would not know which software it belongs
        // to.
        const MarkReading mark = readUninstallerMark(appendedPackage(uninstaller));
        EXPECT_EQ(mark.verdict, MarkVerdict::Accepted) << what << ": the signed uninstaller reads its mark";
        EXPECT_EQ(mark.softwareName, kName) << what;
        writeFile(dir / "uninstall.exe", stringOf(uninstaller));
        EXPECT_TRUE(osslVerifies(dir.path(), dir / "uninstall.exe")) << what;
        // These two are the counter-check: if osslVerifies accepted any file, the expectations
        // above would prove nothing. The byte at 0x210 lies in the part that the signature covers,
        // and not in the signature itself.
        writeFile(dir / "changed.exe", flipped(installer, 0x210));
        EXPECT_FALSE(osslVerifies(dir.path(), dir / "changed.exe")) << what;
        writeFile(dir / "changed.exe", flipped(stringOf(uninstaller), 0x210));
        EXPECT_FALSE(osslVerifies(dir.path(), dir / "changed.exe")) << what;
    }

    TempFolder dir{"gbsetup-signed-pack"};
};

// In the second command the sh after the script is the script's $0, so {file} arrives as $1.
// osslsigncode writes to a separate file there, and mv then puts it over the original, which is
// how a tool that signs in place looks to the packer.
TEST_F(SignedPack, TheInstallerAndTheUninstallerItWritesVerify) {
    // A command that writes a new file, and one that signs in place (here osslsigncode wrapped in sh).
    const Arguments inPlace = {
        "sh", "-c", "osslsigncode sign -certs cert.pem -key key.pem -in \"$1\" -out \"$1.new\" && mv \"$1.new\" \"$1\"",
        "sh", "{file}"};
    // Both rounds use the same folder, so the second one also packs over the installer of the
    // first, and the output folder must still hold that one name.
    for (const Arguments& sign : {osslsigncodeRelative(), inPlace}) {
        writeConfig(sign);
        const CommandResult r = pack();
        ASSERT_EQ(r.exitCode, 0) << sign[0] << ": " << r.err;
        EXPECT_NE(r.out.find(", signed with its uninstaller"), std::string::npos) << r.out;
        expectBothVerify(sign[0]);
        EXPECT_EQ(outputFolder(), std::set<std::string>{"setup.exe"}) << "nothing of the signing is left";
        const CommandResult verify = runCommand(runVerify, {(dir / "out/setup.exe").string()});
        EXPECT_EQ(verify.exitCode, 0) << verify.err;
        EXPECT_NE(verify.out.find("installer signed (sha256), uninstaller signed (sha256)"), std::string::npos)
            << verify.out;
    }
}

// Without the uninstaller option no uninstaller is written: only the installer is signed.
TEST_F(SignedPack, WithoutAnUninstallerOnlyTheInstallerIsSigned) {
    writeConfig(osslsigncodeRelative("sha1"), "uninstaller = false\n");
    const CommandResult r = pack();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The line break right after the word matters: it tells this message from ", signed with its
    // uninstaller", which would match a search for ", signed" too.
    EXPECT_NE(r.out.find(", signed\n"), std::string::npos) << r.out;
    EXPECT_TRUE(osslVerifies(dir.path(), dir / "out/setup.exe"));
    const CommandResult inspect = runCommand(runInspect, {(dir / "out/setup.exe").string()});
    // The sha1 shows that the digest is read from the signature and not assumed, since the other
    // tests sign with sha256.
    EXPECT_NE(inspect.out.find("signature:  sha1, intact\nuninstaller signature:  none\n"), std::string::npos)
        << inspect.out;
}

// A signature larger than the first reservation: the stub is rebuilt with more room.
TEST_F(SignedPack, ALargeSignatureGetsTheRoomItNeeds) {
    // Fourteen copies of the certificate, and the signer's own one, make the chain of 15 that is
    // named below. They serve only to make the signature big.
    ASSERT_EQ(shell("cd " + shellQuoted(dir.path()) + " && for i in $(seq 14); do cat cert.pem; done > chain.pem"), 0);
    Arguments sign = osslsigncodeRelative();
    // Position 2 is just after "osslsigncode" and "sign", so the new option stands before -certs
    // and no option is parted from its value.
    sign.insert(sign.begin() + 2, {"-ac", "chain.pem"});
    writeConfig(sign);
    const CommandResult r = pack();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectBothVerify("a chain of 15 certificates");
    // The uninstaller is worked out again to measure its certificate table. If the table fitted
    // into 8 KiB, the test would pass without the larger reservation ever being needed.
    UninstallerSigning signing;
    const ByteBuffer uninstaller = writtenUninstaller(readFile(dir / "out/setup.exe"), signing);
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(uninstaller, layout));
    EXPECT_GT(layout.certificateSize, 8u * 1024) << "the first reservation is 8 KiB";
}

// An installer from an earlier run stands in the output folder first. Every failure must leave it
// byte for byte as it was, with no half-made file beside it.
TEST_F(SignedPack, AFailingCommandLeavesNoOutputAndShowsItsOwnOutputOnly) {
    writeFile(dir / "out/setup.exe", "an older installer");
    struct Case {
        const char* what;
        std::string script;  // run by sh with $1 = {in}, $2 = {out}, $3 = a password
        const char* mustMention;
    };
    const std::string signIt = "osslsigncode sign -certs cert.pem -key key.pem -in \"$1\" -out \"$2\" >/dev/null";
    // The changed-byte script ends with rm, so it exits with 0 and the packer has to notice the
    // change at offset 520 itself. The last script signs a file named uninstall.exe and refuses
    // others, and the error must name the installer: the uninstaller is signed first, because its
    // signature has to be inside the installer before that is signed.
    const Case cases[] = {
        {"a failure", "echo 'the tool says no'; exit 4", "failed with exit code 4"},
        {"no signed file", "exit 0", "wrote no signed file"},
        {"not a program", "echo text > \"$2\"", "no Windows PE program"},
        {"an unsigned copy", "cp \"$1\" \"$2\"", "left the file unsigned"},
        {"a changed byte signed",
         "cp \"$1\" x.exe && printf 'Z' | dd of=x.exe bs=1 seek=520 conv=notrunc 2>/dev/null && "
         "osslsigncode sign -certs cert.pem -key key.pem -in x.exe -out \"$2\" >/dev/null; rm -f x.exe",
         "changed the file's bytes"},
        {"the installer refused",
         "case \"$1\" in *uninstall.exe) " + signIt + ";; *) echo 'no second time'; exit 1;; esac",
         "the installer: the signing command \"sh\" failed with exit code 1"},
    };
    for (const Case& c : cases) {
        // No script uses the password. It is there so that an error message that repeated the
        // arguments would give itself away.
        writeConfig({"sh", "-c", c.script, "sh", "{in}", "{out}", "hunter2"});
        const CommandResult r = pack();
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("the signing command \"sh\""), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << c.what << ": the arguments were shown: " << r.err;
        EXPECT_EQ(readFile(dir / "out/setup.exe"), "an older installer") << c.what;
        EXPECT_EQ(outputFolder(), std::set<std::string>{"setup.exe"}) << c.what;
    }
    // Shows the other half of the rule: what the command prints does reach the user, indented by
    // two spaces under the packer's own message.
    writeConfig({"sh", "-c", "echo 'the tool says no'; exit 4", "sh", "{in}", "{out}"});
    EXPECT_NE(pack().err.find("  the tool says no\n"), std::string::npos) << "the command's own output is shown";

    // A program that cannot be started has no exit code, so it gets a message of its own. The name
    // of the program is shown, but the arguments after it are still held back.
    writeConfig({"gbsetup-no-such-signing-tool", "{file}", "hunter2"});
    const CommandResult missing = pack();
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot start the signing command \"gbsetup-no-such-signing-tool\""), std::string::npos)
        << missing.err;
    EXPECT_EQ(missing.err.find("hunter2"), std::string::npos) << missing.err;
    EXPECT_EQ(outputFolder(), std::set<std::string>{"setup.exe"});
}

// --sign takes every argument after it, runs in the current folder, and replaces the config's.
TEST_F(SignedPack, TheCommandLineSignReplacesTheConfigs) {
    // The config's command would fail with exit code 9, so a pack that succeeds proves that it was
    // not run.
    writeConfig({"sh", "-c", "exit 9", "sh", "{file}"});
    Arguments sign = {"--sign"};
    // The command is built from the folder's path, because --sign does not run beside the config,
    // where the plain names cert.pem and key.pem would be found.
    for (const std::string& a : osslsigncodeCommand(dir.path())) sign.push_back(a);
    const CommandResult r = pack(sign);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectBothVerify("--sign");

    // {out} is missing. On the command line this counts as wrong usage and gives exit code 2,
    // while the same mistake in the config gives 1.
    const CommandResult wrong = pack({"--sign", "osslsigncode", "sign", "-in", "{in}", "-pass", "hunter2"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("--sign needs {in} and {out}"), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.err.find("hunter2"), std::string::npos) << wrong.err;
}

// The lines are written by hand because tomlList can only make lists of strings. The rest of the
// config is sound, so the error must come from the sign line. Positions in messages count from
// zero: the 3 in the second case is sign[1]. The last case shows that {file} cannot stand in for
// {in} beside {out}.
TEST_F(SignedPack, ConfigSignMustBeAUsableList) {
    const std::pair<std::string, const char*> cases[] = {
        {"sign = 'osslsigncode sign {in} {out}'\n", "sign: must be a list"},
        {"sign = ['osslsigncode', 3, '{file}']\n", "sign[1]: must be a string"},
        {"sign = []\n", "sign: is empty"},
        {"sign = ['tool', '-pass', 'hunter2', '{in}']\n", "sign: needs {in} and {out}"},
        {"sign = ['tool', '{file}', '{out}', 'hunter2']\n", "sign: needs {in} and {out}"},
    };
    for (const auto& [line, message] : cases) {
        writeFile(dir / "gbsetup.toml", "name = \"示例\"\nsource = \"program\"\n" + line);
        const CommandResult r = pack();
        EXPECT_EQ(r.exitCode, 1) << line;
        EXPECT_NE(r.err.find(message), std::string::npos) << line << ": " << r.err;
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << line << ": " << r.err;
    }
}

// What verify and inspect say of a signed installer, of one changed after signing, of one
// signed again with a nested signature, and of one whose carried signature is damaged.
TEST_F(SignedPack, VerifyAndInspectReportTheSignatures) {
    writeConfig(osslsigncodeRelative());
    ASSERT_EQ(pack().exitCode, 0);
    const std::string installer = readFile(dir / "out/setup.exe");
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(bytesOf(installer), layout));
    // GBUS opens the record with the uninstaller's signature, which lies in the installer's
    // resources and so before the certificate table. The offset therefore stays right in the copy
    // that is cut off at the table below.
    const std::size_t carried = installer.find("GBUS");
    ASSERT_NE(carried, std::string::npos);
    // Taking a signature off needs both steps: dropping the table and clearing the security entry,
    // four bytes of offset and four of size. With the entry left as it was, the headers would
    // point past the end of the file.
    std::string unsignedOuter = installer.substr(0, layout.certificateStart);
    put32(unsignedOuter, layout.securityEntryAt, 0);
    put32(unsignedOuter, layout.securityEntryAt + 4, 0);
    // Signed once more after packing, with SHA-1 inside the SHA-256 signature (dual signing).
    ASSERT_EQ(osslsign(dir.path(), dir / "out/setup.exe", dir / "dual.exe", "sha1", true), 0);
    const std::string dual = readFile(dir / "dual.exe");
    std::vector<std::uint8_t> sha1;
    // The nested signature stores the SHA-1 digest of the file, so working out the same digest
    // gives the bytes to look for. The search starts at the certificate table, where a signature
    // is kept, so an equal run in the program could not be taken for it.
    ASSERT_TRUE(authenticodeDigest(bytesOf(dual), HashKind::Sha1, sha1));
    const std::size_t sha1At = dual.find(std::string(sha1.begin(), sha1.end()), layout.certificateStart);
    ASSERT_NE(sha1At, std::string::npos);
    struct Case {
        const char* what;
        std::string installer;
        const char* text;  // inspect's two lines
        const char* json;
        const char* verifyError;  // empty: verify passes
    };
    // A changed byte of code spoils both signatures, since the uninstaller is made from the same
    // image. The nested digest is changed at its fourth byte, so its structure stays readable and
    // the outer signature, which does not cover the nested one, stays intact. The magic is changed
    // in the copy without an outer signature, as the record lies in the bytes that signature
    // covers and verify would fail for that reason too.
    const Case cases[] = {
        {"signed", installer, "signature:  sha256, intact\nuninstaller signature:  sha256, intact\n",
         "\"signature\":{\"state\":\"intact\",\"digest\":\"sha256\"},"
         "\"uninstallerSignature\":{\"state\":\"intact\",\"digest\":\"sha256\"}",
         ""},
        {"a byte of the stub's code changed", flipped(installer, 0x200),
         "signature:  sha256, altered: the signed bytes changed after signing\n"
         "uninstaller signature:  damaged: the carried signature was made for another uninstaller than this "
         "installer writes\n",
         "\"signature\":{\"state\":\"altered\",\"digest\":\"sha256\"},\"uninstallerSignature\":{\"state\":"
         "\"damaged\",\"problem\":\"the carried signature was made for another uninstaller than this installer "
         "writes\"}",
         "the installer's signature (sha256) does not match: the signed bytes changed after signing"},
        {"the outer signature taken off", unsignedOuter, "signature:  none\nuninstaller signature:  sha256, intact\n",
         "\"signature\":null,\"uninstallerSignature\":{\"state\":\"intact\",\"digest\":\"sha256\"}", ""},
        {"a SHA-1 signature nested in it", dual,
         "signature:  sha256, intact; nested: sha1, intact\nuninstaller signature:  sha256, intact\n",
         "\"signature\":{\"state\":\"intact\",\"digest\":\"sha256\",\"nested\":[{\"state\":\"intact\",\"digest\":"
         "\"sha1\"}]},\"uninstallerSignature\":{\"state\":\"intact\",\"digest\":\"sha256\"}",
         ""},
        {"the nested signature's digest changed", flipped(dual, sha1At + 3),
         "signature:  sha256, intact; nested: sha1, altered: the signed bytes changed after signing\n",
         "\"nested\":[{\"state\":\"altered\",\"digest\":\"sha1\"}]",
         "the installer's nested signature (sha1) does not match: the signed bytes changed after signing"},
        {"the carried signature's magic changed", flipped(unsignedOuter, carried),
         "signature:  none\nuninstaller signature:  damaged: the carried signature cannot be read, or is of a "
         "later format\n",
         "\"signature\":null,\"uninstallerSignature\":{\"state\":\"damaged\",\"problem\":\"the carried signature "
         "cannot be read, or is of a later format\"}",
         "the uninstaller's signature is damaged"},
    };
    // The three commands read the same file, so the text, the JSON and the exit code have to agree
    // on its state.
    for (const Case& c : cases) {
        writeFile(dir / "case.exe", c.installer);
        const CommandResult text = runCommand(runInspect, {(dir / "case.exe").string()});
        EXPECT_NE(text.out.find(c.text), std::string::npos) << c.what << ":\n" << text.out;
        const CommandResult json = runCommand(runInspect, {(dir / "case.exe").string(), "--json"});
        EXPECT_NE(json.out.find(c.json), std::string::npos) << c.what << ":\n" << json.out;
        const CommandResult verify = runCommand(runVerify, {(dir / "case.exe").string()});
        if (*c.verifyError == '\0') {
            EXPECT_EQ(verify.exitCode, 0) << c.what << ": " << verify.err;
            // The strings are compared by content, which picks out the case with the nested
            // signature. Its summary names the outer digest first and then the nested one.
            if (c.installer == dual) {
                EXPECT_NE(verify.out.find("installer signed (sha256, sha1)"), std::string::npos) << verify.out;
            }
        } else {
            EXPECT_EQ(verify.exitCode, 1) << c.what;
            EXPECT_NE(verify.err.find(c.verifyError), std::string::npos) << c.what << ": " << verify.err;
        }
    }
}

}  // namespace
}  // namespace gbsetup::packer
