/*
 * Checks how splitRegistryAddress cuts a registry address into key path and value name; each case
 * runs through one parameterised test.
 */
#include <gtest/gtest.h>

#include "target/registry.h"

namespace gbsetup {
namespace {

struct AddressCase {
    Text address;
    Text keyPath;
    Text valueName;
};

class SplitRegistryAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(SplitRegistryAddress, GivesKeyPathAndValueName) {
    const AddressCase& c = GetParam();
    // The cut is made at the last backslash that is a character of its own, and that backslash
    // goes to neither part. An address whose last byte is 0x5C, even as the second half of a GBK
    // character, or that holds no backslash comes back whole as the key path, with an empty value
    // name.
    const RegistryAddress parts = splitRegistryAddress(c.address);
    EXPECT_EQ(parts.keyPath, c.keyPath);
    EXPECT_EQ(parts.valueName, c.valueName);
}

// "\x81\x5c" is one GBK character whose second byte is a backslash.
INSTANTIATE_TEST_SUITE_P(Cases, SplitRegistryAddress,
                         testing::Values(AddressCase{"SOFTWARE\\Uninstall\\Demo\\UninstallString",
                                                     "SOFTWARE\\Uninstall\\Demo", "UninstallString"},
                                         AddressCase{"SOFTWARE\\Uninstall\\Demo\\", "SOFTWARE\\Uninstall\\Demo\\", ""},
                                         AddressCase{"Demo", "Demo", ""}, AddressCase{"\\Value", "", "Value"},
                                         AddressCase{"", "", ""}, AddressCase{"\\", "\\", ""},
                                         AddressCase{"Key\\\x81\x5cName", "Key", "\x81\x5cName"},
                                         AddressCase{"Key\\Name\x81\x5c", "Key\\Name\x81\x5c", ""},
                                         AddressCase{"A\\\\B", "A\\", "B"}));

}  // namespace
}  // namespace gbsetup
