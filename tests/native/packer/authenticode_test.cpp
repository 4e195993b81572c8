// The packer's reading of Authenticode signatures, against osslsigncode's on the same files.
#include "packer/authenticode.h"

#include <gtest/gtest.h>

#include "package/pe_payload.h"
#include "packer/installer.h"
#include "support/bytes.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/signing_tools_posix.h"
#include "support/temp_folder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;

// The folder, its certificate and unsigned.exe are made once for the suite and shared by its
// tests. The tests alter copies of the signed bytes in memory, so a signed file on disk stays good
// for the next test, whatever the order they run in.
class Authenticode : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempFolder("gbsetup-authenticode");
        // A fatal assertion works here because the function returns void. It leaves before
        // unsigned.exe is written, as nothing could be signed without the certificate.
        ASSERT_TRUE(makeTestCertificate(folder_->path()));
        // An installer's shape: an image, a package after it, then the signature.
        writeFile(*folder_ / "unsigned.exe", minimalPe() + randomBytes(3001, 7));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // Signs unsigned.exe once for each digest name and reads the result back. A failed signing is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    static std::string signedWith(const std::string& digest) {
        const std::filesystem::path out = *folder_ / ("signed-" + digest + ".exe");
        // The file itself is the record that this digest has been signed: a second call with
        // "sha256" finds signed-sha256.exe and only reads it.
        if (!std::filesystem::exists(out)) {
            EXPECT_EQ(osslsign(folder_->path(), *folder_ / "unsigned.exe", out, digest), 0);
        }
        return readFile(out);
    }

    // The file written out, for osslsigncode to read.
    static std::filesystem::path fileOf(const std::string& bytes) {
        // One name serves every call and is overwritten, so a returned path must be used before
        // the next call.
        const std::filesystem::path path = *folder_ / "changed.exe";
        writeFile(path, bytes);
        return path;
    }

    static TempFolder* folder_;
};
TempFolder* Authenticode::folder_ = nullptr;

TEST_F(Authenticode, DigestIsTheOneTheSigningToolComputes) {
    // Each name is used twice, as the argument of the signing tool and as the text that
    // checkSignature must report, so its spelling has to suit both.
    const std::pair<const char*, HashKind> digests[] = {{"md5", HashKind::Md5},
                                                        {"sha1", HashKind::Sha1},
                                                        {"sha256", HashKind::Sha256},
                                                        {"sha384", HashKind::Sha384},
                                                        {"sha512", HashKind::Sha512}};
    for (const auto& [name, kind] : digests) {
        const std::string file = signedWith(name);
        const SignatureCheck check = checkSignature(bytesOf(file));
        EXPECT_EQ(check.state, SignatureState::Intact) << name << ": " << check.problem;
        EXPECT_EQ(check.digest, name);
        std::vector<std::uint8_t> digest;
        ASSERT_TRUE(authenticodeDigest(bytesOf(file), kind, digest));
        // Both sides work on the same bytes: the digest computed here from memory, the tool's from
        // the file written out for it.
        EXPECT_EQ(hexOf(digest), osslCalculatedDigest(folder_->path(), fileOf(file))) << name;
    }
}

// One byte changed anywhere the signature covers: the headers, the section, the package, the
// padding before the table. The checksum is not covered.
TEST_F(Authenticode, AChangedByteIsReportedAltered) {
    const std::string original = signedWith("sha256");
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(bytesOf(original), layout));
    // The image takes 0x400 = 1024 bytes and the package 3001, so the package ends at 4025. That
    // is no multiple of 8, and filling up to 4032 leaves padding to test.
    const std::size_t packageEnd = 0x400 + 3001;
    ASSERT_LT(packageEnd, layout.certificateStart) << "osslsigncode pads the file before the table";
    // The offsets are converted to one type because a braced list in a range-for needs it.
    // packageEnd is the first byte after the package, so the first of the padding, and
    // certificateStart - 1 is the last.
    for (const std::size_t at : {std::size_t(kCoffHeader + 4), std::size_t(0x200), std::size_t(0x400 + 1500),
                                 packageEnd, layout.certificateStart - 1}) {
        std::string changed = original;
        // Flipping the lowest bit gives a different value whatever the byte was, which writing a
        // fixed value would not.
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        const SignatureCheck check = checkSignature(bytesOf(changed));
        EXPECT_EQ(check.state, SignatureState::Altered) << "at " << at;
        std::vector<std::uint8_t> digest;
        ASSERT_TRUE(authenticodeDigest(bytesOf(changed), HashKind::Sha256, digest));
        // The digest of the changed file must still agree with the tool's, so the state comes from
        // a correctly computed digest that no longer matches the signed one.
        EXPECT_EQ(hexOf(digest), osslCalculatedDigest(folder_->path(), fileOf(changed))) << "at " << at;
    }
    std::string checksum = original;
    // The layout read from the original still fits the copy, since flipping a bit moves nothing.
    checksum[layout.checksumAt] = static_cast<char>(checksum[layout.checksumAt] ^ 0x01);
    EXPECT_EQ(checkSignature(bytesOf(checksum)).state, SignatureState::Intact);
}

// Dual signing: a SHA-1 signature with SHA-256 and SHA-512 ones nested in it. Each is checked
// against the file on its own, with its own digest.
TEST_F(Authenticode, NestedSignaturesAreCheckedLikeTheFirst) {
    const std::filesystem::path first = *folder_ / "signed-sha1.exe", second = *folder_ / "nested-1.exe",
                                dual = *folder_ / "nested-2.exe";
    // Called for the file it leaves behind: `first` names signed-sha1.exe, which would not exist
    // if this test ran alone.
    signedWith("sha1");
    // Each step signs the output of the one before, with the last argument asking for a nested
    // signature. The order sha1, sha256, sha512 is the order in which the states are expected
    // below.
    ASSERT_EQ(osslsign(folder_->path(), first, second, "sha256", true), 0);
    ASSERT_EQ(osslsign(folder_->path(), second, dual, "sha512", true), 0);
    ASSERT_TRUE(osslVerifies(folder_->path(), dual)) << "control: the signing tool accepts what it made";
    const std::string original = readFile(dual);

    // Puts the outer signature and its nested ones into one line, so a single comparison covers
    // their number, order, digests and states. A nested signature without a digest name shows its
    // problem in that place.
    const auto states = [](const std::string& file) {
        const SignatureCheck check = checkSignature(bytesOf(file));
        std::string shown = check.digest + " " + signatureStateName(check.state);
        for (const SignatureCheck& nested : check.nested) {
            shown += "; " + (nested.digest.empty() ? nested.problem : nested.digest) + " " +
                     signatureStateName(nested.state);
        }
        return shown;
    };
    EXPECT_EQ(states(original), "sha1 intact; sha256 intact; sha512 intact");

    // The SHA-256 signature's digest as it stands in the table, and its content type (the second
    // signedData identifier of the table).
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(bytesOf(original), layout));
    std::vector<std::uint8_t> sha256;
    ASSERT_TRUE(authenticodeDigest(bytesOf(original), HashKind::Sha256, sha256));
    // The file is intact, so the digest computed from it is also the one stored in the signature.
    // The search starts at the table to find that stored copy.
    const std::size_t digestAt = original.find(std::string(sha256.begin(), sha256.end()), layout.certificateStart);
    ASSERT_NE(digestAt, std::string::npos);
    const std::string signedDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
    // Starting one byte after the first match keeps the second search from finding the same
    // identifier again.
    const std::size_t secondType = original.find(signedDataOid, original.find(signedDataOid) + 1);
    ASSERT_NE(secondType, std::string::npos);

    const std::pair<const char*, std::size_t> cases[] = {
        {"a byte the signatures cover", 0x200},
        {"the nested SHA-256 signature's digest", digestAt + 5},
        {"the nested SHA-256 signature's content type", secondType + signedDataOid.size() - 1},
    };
    // Matched to the cases by index. A covered byte breaks all three, as each signs the same file
    // content. A change inside the SHA-256 signature touches that one alone: the outer signature
    // does not cover what is nested in it. In the last case the identifier's final byte 0x02
    // becomes 0x03.
    const char* const expected[] = {
        "sha1 altered; sha256 altered; sha512 altered",
        "sha1 intact; sha256 altered; sha512 intact",
        "sha1 intact; the signature is not PKCS #7 signed data damaged; sha512 intact",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string changed = original;
        changed[cases[i].second] = static_cast<char>(changed[cases[i].second] ^ 0x01);
        EXPECT_EQ(states(changed), expected[i]) << cases[i].first;
    }
}

TEST_F(Authenticode, AnUnsignedFileHasNoSignature) {
    const ByteBuffer file = bytesOf(readFile(*folder_ / "unsigned.exe"));
    EXPECT_EQ(checkSignature(file).state, SignatureState::Unsigned);
    // Input that is no PE image counts as unsigned, not as damaged.
    EXPECT_EQ(checkSignature(bytesOf("not a program")).state, SignatureState::Unsigned);
}

TEST_F(Authenticode, TablesThatAreNoSignatureAreDamaged) {
    const std::string original = signedWith("sha256");
    PeLayout layout;
    ASSERT_TRUE(readPeLayout(bytesOf(original), layout));
    // `table` is the file offset of the first certificate entry, `entry` that of the directory
    // entry in the headers which gives the table's position and, four bytes on, its size.
    const std::size_t table = layout.certificateStart, entry = layout.securityEntryAt;
    const auto changedAt = [&](std::size_t at, std::string part) { return patched(original, at, part); };
    std::string shortEntry = original;
    // An entry starts with eight bytes: a 32-bit length that counts the header too, a 16-bit
    // revision at +4 and a 16-bit type at +6.
    put32(shortEntry, table, 6);  // shorter than its own header
    std::string longEntry = original;
    put32(longEntry, table, static_cast<std::uint32_t>(layout.certificateSize + 1));
    std::string revision = original;
    put16(revision, table + 4, 0x0100);
    std::string type = original;
    put16(type, table + 6, 0x0001);  // an X.509 certificate, no PKCS #7
    std::string trailing = original + "after";
    std::string notSignedData = original;
    // 8 bytes of entry header, 4 for the outer sequence's tag and its length in long form, 2 for
    // the identifier's tag and length, then 8 to reach the last of its nine bytes: offset 22.
    notSignedData[table + 8 + 4 + 2 + 8] ^= 0x01;  // the last byte of the signedData identifier
    // The byte at table + 9 follows the outer sequence's tag and starts its length. 0x80 there
    // means an indefinite length, which DER does not allow.
    std::string indefinite = changedAt(table + 9, std::string(1, '\x80'));
    std::string emptyTable = original;
    put32(emptyTable, entry + 4, 4);
    // The file is cut to agree with the size just set, so the fault left is a table too small for
    // an entry's header.
    emptyTable.resize(table + 4);
    const std::pair<const char*, std::string> cases[] = {
        {"an entry shorter than its header", shortEntry},
        {"an entry longer than the table", longEntry},
        {"another revision", revision},
        {"a certificate, not a signature", type},
        {"data after the table", trailing},
        {"another content type", notSignedData},
        {"an indefinite length", indefinite},
        {"a table of four bytes", emptyTable},
    };
    for (const auto& [what, file] : cases) {
        const SignatureCheck check = checkSignature(bytesOf(file));
        EXPECT_EQ(check.state, SignatureState::Damaged) << what;
        EXPECT_FALSE(check.problem.empty()) << what;
    }
}

}  // namespace
}  // namespace gbsetup::packer
