// Inputs the package fuzzer found crashing (under the sanitizers), kept as tests.
#include <gtest/gtest.h>

#include "package/package.h"
#include "package/pe_payload.h"

namespace gbsetup {
namespace {

// An empty view without an address: the fuzzer's empty input. memchr and memcpy must never
// receive its null pointer, even for zero bytes.
TEST(FuzzRegressions, EmptyInputWithoutAnAddress) {
    const ByteView nothing;
    ASSERT_EQ(nothing.data(), nullptr);
    const PackageReading reading = readPackage(nothing);
    EXPECT_EQ(reading.verdict, PackageVerdict::Incomplete);
    EXPECT_EQ(reading.computedDigest, computePackageDigest(ByteBuffer()));
    EXPECT_EQ(reading.computedDigest.size(), 54u);
    EXPECT_TRUE(bytesToText(nothing).empty());
    EXPECT_TRUE(extractField(nothing, "<a>", "</a>").empty());
    EXPECT_TRUE(appendedPackage(nothing).empty());
}

}  // namespace
}  // namespace gbsetup
