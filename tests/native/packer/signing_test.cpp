// An installer signed after packing keeps its package readable: the installer reads its
// package only up to the certificate table.
#include <gtest/gtest.h>

#include "package/package.h"
#include "package/pe_payload.h"
#include "packer/commands.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;

// Packs first and signs afterwards from outside, so the packer has no part in this signature. The
// unsigned installer is kept and serves as the measure for the signed one.
TEST(Signing, SignedInstallerStillVerifiesAndKeepsItsPackage) {
    TempFolder dir;
    writeFile(dir / "stub.exe", minimalPe());
    writeFile(dir / "program/app.exe", "MZ app");
    writeFile(dir / "gbsetup.toml", "name = \"示例\"\nsource = \"program\"\n");
    ASSERT_EQ(runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "stub.exe").string(),
                                   "--out", (dir / "setup.exe").string()})
                  .exitCode,
              0);
    // The path is put in single quotes once, and the file names are joined on behind them as part
    // of the same shell word.
    const std::string d = "'" + dir.path().string() + "'";
    // The certificate is signed with its own key, so the same file can serve as the trusted root
    // when the signature is checked below.
    ASSERT_EQ(shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=gbsetup-test -keyout " + d +
                    "/key.pem -out " + d + "/cert.pem >/dev/null 2>&1"),
              0);
    ASSERT_EQ(shell("osslsigncode sign -certs " + d + "/cert.pem -key " + d + "/key.pem -n test -in " + d +
                    "/setup.exe -out " + d + "/signed.exe >/dev/null"),
              0);
    ASSERT_EQ(shell("osslsigncode verify -CAfile " + d + "/cert.pem " + d + "/signed.exe >/dev/null 2>&1"), 0);

    const std::string unsignedBytes = readFile(dir / "setup.exe"), signedBytes = readFile(dir / "signed.exe");
    const ByteBuffer before(unsignedBytes.begin(), unsignedBytes.end()), after(signedBytes.begin(), signedBytes.end());
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(after, layout));
    // The same as saying that the table starts at the old end or later. It may be later because
    // tables are aligned to 8 bytes: a file of 1001 bytes would get its table at 1008.
    EXPECT_GT(layout.certificateStart, before.size() - 1) << "the certificate table follows the package";

    const PackageReading original = readPackage(appendedPackage(before));
    const PackageReading carried = readPackage(appendedPackage(after));
    ASSERT_EQ(carried.verdict, PackageVerdict::Accepted);
    // The digest is worked out from what was read, so reading even one byte of the certificate
    // table as package content would change it.
    EXPECT_EQ(carried.computedDigest, original.computedDigest);
    EXPECT_EQ(carried.settings.archiveBytes.toBuffer(), original.settings.archiveBytes.toBuffer());

    const CommandResult verify = runCommand(runVerify, {(dir / "signed.exe").string()});
    EXPECT_EQ(verify.exitCode, 0) << verify.err;

    // A signed stub cannot take a package: it would stand after the certificate table.
    const CommandResult repack =
        runCommand(runPack, {"--config", (dir / "gbsetup.toml").string(), "--stub", (dir / "signed.exe").string(),
                             "--out", (dir / "x.exe").string()});
    // The stub is the signed installer from above, and the error has to say that the signature is
    // the reason.
    EXPECT_EQ(repack.exitCode, 1);
    EXPECT_NE(repack.err.find("signed"), std::string::npos) << repack.err;
}

}  // namespace
}  // namespace gbsetup::packer
