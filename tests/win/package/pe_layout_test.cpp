// PE headers whose offsets lie near 4 GiB. In the 32-bit installer std::size_t has 32 bits,
// so a sum of two such offsets can wrap around to a small number and pass a bounds check.
// Each file below must be refused whole: its package reads as empty, which the start-up
// answers with the incomplete-installer box. Meaningful in the 32-bit build; the 64-bit build runs it too.
#include <gtest/gtest.h>

#include <string>

#include "package/package.h"
#include "package/pe_payload.h"
#include "support/bytes.h"
#include "support/pe_image.h"

namespace gbsetup {
namespace {

using testing::bytesOf;
using testing::minimalPe;
using testing::put32;

constexpr std::size_t kCoff = 0x44;
constexpr std::size_t kSection = kCoff + 20 + 224;  // the PE32 image's one section header

// A package the installer accepts, so that only the layout can refuse the file.
ByteBuffer acceptedPackage() {
    PackageFields fields;
    const std::string archive = "PK\x03\x04 archive";
    fields[Field::Archive] = ByteBuffer(archive.begin(), archive.end());
    ByteBuffer package;
    std::string error;
    EXPECT_TRUE(writePackage(fields, package, error)) << error;
    return package;
}

ByteBuffer imageWith(const ByteBuffer& tail) {
    ByteBuffer file = bytesOf(minimalPe());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

struct WrappingCase {
    const char* name;
    ByteBuffer file;
};

std::vector<WrappingCase> wrappingCases() {
    const ByteBuffer package = acceptedPackage();
    std::vector<WrappingCase> cases;

    // Certificate table at 0xFFFFFF00 of 0x200 bytes: the end wraps to 0x100.
    ByteBuffer certificate = imageWith(package);
    testing::setCertificateTable(certificate, 0xFFFFFF00u, 0x200);
    cases.push_back({"certificate table", certificate});

    // Section raw data at 0xFFFFFF00 of 0x200 bytes: the end wraps to 0x100.
    ByteBuffer section = imageWith(package);
    put32(section, kSection + 16, 0x200);
    put32(section, kSection + 20, 0xFFFFFF00u);
    cases.push_back({"section data", section});

    // 238609295 symbols of 18 bytes end 2^32 + 14 bytes after the table: wrapped, the
    // string table would be read 14 bytes after 0x400, where this file puts a 4-byte one.
    ByteBuffer tail(14, 0);
    const ByteBuffer stringTable = {4, 0, 0, 0};
    tail.insert(tail.end(), stringTable.begin(), stringTable.end());
    tail.insert(tail.end(), package.begin(), package.end());
    ByteBuffer symbols = imageWith(tail);
    put32(symbols, kCoff + 8, 0x400);
    put32(symbols, kCoff + 12, 238609295u);
    cases.push_back({"symbol table", symbols});
    return cases;
}

TEST(PeLayoutNear4GiB, TheControlFileIsAccepted) {
    EXPECT_EQ(readPackage(appendedPackage(imageWith(acceptedPackage()))).verdict, PackageVerdict::Accepted);
}

TEST(PeLayoutNear4GiB, WrappedOffsetsRefuseTheFileAsIncomplete) {
    for (const WrappingCase& c : wrappingCases()) {
        SCOPED_TRACE(c.name);
        PeLayout layout;
        EXPECT_FALSE(readPeLayout(c.file, layout));
        const ByteView package = appendedPackage(c.file);
        // Checked before reading: a view running past the file would crash the test program.
        ASSERT_LE(package.size(), c.file.size());
        EXPECT_TRUE(package.empty());
        EXPECT_EQ(readPackage(package).verdict, PackageVerdict::Incomplete);
    }
}

}  // namespace
}  // namespace gbsetup
