/*
 * Puts keys and values into the real registry and looks them up again through registryEntryExists,
 * readRegistryText and readRegistryBytes. An address is split at its last backslash into a key
 * path and a value name; without a backslash it is all key path. Where a lookup should succeed,
 * the expectation depends on kReaderSeesRegistry, so the same tests run in a build whose reader
 * finds nothing. The fixtures write with Windows types and views of their own choosing,
 * independent of the reader under test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "support/handles_win32.h"
#include "support/registry_win32.h"
#include "target/registry_win32.h"

namespace gbsetup {
namespace {

using testing::kReaderSeesRegistry;
using testing::nextHandleValue;
using testing::TestKey;
using testing::uniqueName;

constexpr RegistryRoot kLocalMachine = RegistryRoot::LocalMachine;
constexpr RegistryRoot kCurrentUser = RegistryRoot::CurrentUser;
// Both loops over the roots take their codes from here, so a root missing from this list would not
// be looked up by them.
constexpr RegistryRoot kEveryRoot[] = {RegistryRoot::ClassesRoot, RegistryRoot::CurrentConfig, kCurrentUser,
                                       kLocalMachine, RegistryRoot::Users};

// The 32-bit build has to answer for the system and not for its own pointer size. The two registry
// views used below exist only on a 64-bit system.
TEST(NativeSystem, TheWinePrefixIsA64BitSystemForBothBuilds) { EXPECT_TRUE(isNative64BitSystem()); }

// A key placed in one view of HKEY_LOCAL_MACHINE\SOFTWARE: the 32-bit installer reads the
// 64-bit view; the 64-bit build reads nothing because switching off redirection fails.
struct ViewCase {
    const char* what;
    REGSAM view;
    // Whether the reader should find the key. It is kReaderSeesRegistry, not plain true, for the
    // 64-bit view.
    bool seen;
};

class RegistryView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(RegistryView, OnlyThe64BitViewIsRead) {
    const ViewCase& c = GetParam();
    const Text keyPath = "SOFTWARE\\" + uniqueName("GbsetupRegistryView");
    TestKey key(HKEY_LOCAL_MACHINE, keyPath, c.view);
    ASSERT_TRUE(key.created());
    ASSERT_TRUE(key.setText("Folder", "D:\\Tools\\"));

    // A trailing backslash asks for the key itself. It counts as existing although no default
    // value was set in it.
    EXPECT_EQ(registryEntryExists(kLocalMachine, keyPath + "\\"), c.seen) << c.what;
    EXPECT_EQ(registryEntryExists(kLocalMachine, keyPath + "\\Folder"), c.seen) << c.what;
    EXPECT_EQ(readRegistryText(kLocalMachine, keyPath + "\\Folder"), c.seen ? "D:\\Tools\\" : "") << c.what;
    EXPECT_FALSE(registryEntryExists(kLocalMachine, keyPath + "\\Missing")) << c.what;
    EXPECT_EQ(readRegistryText(kLocalMachine, keyPath + "\\Missing"), "") << c.what;
}

// The key in the 32-bit view must be missed by both builds, hence the plain false. This shows that
// the reader does not fall back to the other view.
INSTANTIATE_TEST_SUITE_P(Views, RegistryView,
                         ::testing::Values(ViewCase{"64-bit view only", KEY_WOW64_64KEY, kReaderSeesRegistry},
                                           ViewCase{"32-bit view only", KEY_WOW64_32KEY, false}));

// One value of each kind in a key of the 64-bit view.
class RegistryValues : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(key_.created());
        const std::uint8_t binary[] = {'x', 0, 'y'};
        // Stored low byte first as 43 42 41 00, which read as text is "CBA" followed by its ending
        // zero.
        const DWORD number = 0x00414243;
        // sizeof counts the zero the compiler adds: 6 + 7 + 1 = 14 bytes, which gives the double
        // zero that ends a REG_MULTI_SZ list.
        const char multi[] = "first\0second\0";
        const char expandable[] = "%TEMP%\\demo";
        // A null name sets the key's default value.
        ASSERT_TRUE(key_.setText(nullptr, "default text"));
        ASSERT_TRUE(key_.setText("EmptyText", ""));
        ASSERT_TRUE(key_.setValue("NoData", REG_BINARY, nullptr, 0));
        ASSERT_TRUE(key_.setValue("Binary", REG_BINARY, binary, sizeof binary));
        ASSERT_TRUE(key_.setValue("Number", REG_DWORD, &number, sizeof number));
        ASSERT_TRUE(key_.setValue("Multi", REG_MULTI_SZ, multi, sizeof multi));
        ASSERT_TRUE(key_.setValue("Expandable", REG_EXPAND_SZ, expandable, sizeof expandable));
    }

    Text address(const char* valueName) const { return keyPath_ + "\\" + valueName; }

    // Must stay declared before key_: members are initialized in order of declaration, and key_ is
    // built from this path.
    const Text keyPath_ = "SOFTWARE\\" + uniqueName("GbsetupRegistryValues");
    TestKey key_{HKEY_LOCAL_MACHINE, keyPath_, KEY_WOW64_64KEY};
};

TEST_F(RegistryValues, ExistenceNeedsAtLeastOneDataByte) {
    EXPECT_EQ(registryEntryExists(kLocalMachine, address("EmptyText")), kReaderSeesRegistry);  // just the zero byte
    // The value is present in the key but has no data, so its answer is the same as for a missing
    // value.
    EXPECT_FALSE(registryEntryExists(kLocalMachine, address("NoData")));
    EXPECT_EQ(registryEntryExists(kLocalMachine, address("Binary")), kReaderSeesRegistry);
}

TEST_F(RegistryValues, ReadGivesRawDataWithoutConversion) {
    const ByteBuffer binary = {'x', 0, 'y'};
    const ByteBuffer number = {0x43, 0x42, 0x41, 0x00};
    // The byte reader returns all three bytes, including the zero in the middle. The text reader
    // below stops at that zero and gives "x".
    EXPECT_EQ(readRegistryBytes(kLocalMachine, address("Binary")), kReaderSeesRegistry ? binary : ByteBuffer());
    EXPECT_EQ(readRegistryBytes(kLocalMachine, address("Number")), kReaderSeesRegistry ? number : ByteBuffer());
    EXPECT_EQ(readRegistryBytes(kLocalMachine, address("NoData")), ByteBuffer());

    const auto expectText = [](const Text& read, const Text& expected) {
        EXPECT_EQ(read, kReaderSeesRegistry ? expected : Text());
    };
    expectText(readRegistryText(kLocalMachine, address("Binary")), "x");
    expectText(readRegistryText(kLocalMachine, address("Number")), "CBA");
    expectText(readRegistryText(kLocalMachine, address("Multi")), "first");
    // The variable name comes back unexpanded, although the value's type is REG_EXPAND_SZ.
    expectText(readRegistryText(kLocalMachine, address("Expandable")), "%TEMP%\\demo");
    expectText(readRegistryText(kLocalMachine, address("EmptyText")), "");
    // A trailing backslash leaves the value name empty: the key's default value is read.
    expectText(readRegistryText(kLocalMachine, keyPath_ + "\\"), "default text");
}

TEST_F(RegistryValues, EveryHandleIsClosedAndRedirectionRestored) {
    // Covers a value that is found, a missing value in an existing key and a missing key, since a
    // lookup can end at each of these points and must clean up there too.
    const auto everyPath = [this] {
        registryEntryExists(kLocalMachine, address("Binary"));
        registryEntryExists(kLocalMachine, address("Missing"));
        registryEntryExists(kLocalMachine, keyPath_ + "Missing\\");
        readRegistryBytes(kLocalMachine, address("Binary"));
        readRegistryBytes(kLocalMachine, address("Missing"));
        readRegistryBytes(kLocalMachine, keyPath_ + "Missing\\Value");
    };
    everyPath();  // the system keeps one handle per root key for the whole process
    // A handle left open by the second round would keep its slot taken, and the next value given
    // out would differ.
    const HANDLE before = nextHandleValue();
    everyPath();
    EXPECT_EQ(nextHandleValue(), before);

    // A 32-bit program's "system32" is the system's SysWOW64 while redirection is on.
    const Text name = uniqueName("gbsetup-redirection-") + ".tmp";
    const Text throughSystem32 = "C:\\windows\\system32\\" + name;
    // The file is removed when the handle closes, so it has to stay open until the last check.
    // Sharing mode 0 does not hinder the attribute queries.
    const HANDLE file = CreateFileA(throughSystem32.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const bool inSysWow64 = GetFileAttributesA(("C:\\windows\\syswow64\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    EXPECT_EQ(inSysWow64, sizeof(void*) == 4) << "a 64-bit program is never redirected";
    // One lookup that finds its value and one that fails at a missing key, to cover restoring on
    // both ways out.
    registryEntryExists(kLocalMachine, address("Binary"));
    readRegistryBytes(kLocalMachine, keyPath_ + "Missing\\Value");
    // In the 32-bit build the file lies in syswow64, so this path finds it only if redirection is
    // on again. Left off, the path would lead to the real system32, which does not have the file.
    EXPECT_NE(GetFileAttributesA(throughSystem32.c_str()), INVALID_FILE_ATTRIBUTES);
    CloseHandle(file);
}

// A key made right below each root is found with that root's code only.
struct RootCase {
    RegistryRoot code;
    HKEY root;
    const char* keyPrefix;
};

class RegistryRoots : public ::testing::TestWithParam<RootCase> {};

TEST_P(RegistryRoots, CodeNamesItsRootKey) {
    const RootCase& c = GetParam();
    const Text keyPath = c.keyPrefix + uniqueName("GbsetupRegistryRoot");
    TestKey key(c.root, keyPath, KEY_WOW64_64KEY);
    ASSERT_TRUE(key.created());
    // Every key is looked up with all five codes, so a code mapped to the wrong root shows both as
    // a miss on its own key and as a hit on another's.
    for (const RegistryRoot code : kEveryRoot) {
        EXPECT_EQ(registryEntryExists(code, keyPath + "\\"), kReaderSeesRegistry && code == c.code)
            << "key below root " << static_cast<int>(c.code) << ", looked up with code " << static_cast<int>(code);
    }
}

INSTANTIATE_TEST_SUITE_P(Roots, RegistryRoots,
                         ::testing::Values(RootCase{RegistryRoot::ClassesRoot, HKEY_CLASSES_ROOT, ""},
                                           RootCase{RegistryRoot::CurrentConfig, HKEY_CURRENT_CONFIG, ""},
                                           RootCase{kCurrentUser, HKEY_CURRENT_USER, "Software\\"},
                                           RootCase{kLocalMachine, HKEY_LOCAL_MACHINE, "Software\\"},
                                           RootCase{RegistryRoot::Users, HKEY_USERS, ""}));

// With neither key path nor value name, the root key itself is what is looked up, and it counts as
// existing.
TEST(RegistryAddresses, EmptyAddressOpensTheRoot) {
    for (const RegistryRoot code : kEveryRoot) {
        EXPECT_EQ(registryEntryExists(code, ""), kReaderSeesRegistry) << "root " << static_cast<int>(code);
    }
}

// The whole text is the key path and the value name is empty, so reading gives the default value,
// as a trailing backslash would.
TEST(RegistryAddresses, AddressWithoutBackslashNamesAKeyBelowTheRootAndItsDefaultValue) {
    const Text keyName = uniqueName("GbsetupRootKey");
    TestKey key(HKEY_CURRENT_USER, keyName, KEY_WOW64_64KEY);
    ASSERT_TRUE(key.created());
    ASSERT_TRUE(key.setText(nullptr, "default text"));
    EXPECT_EQ(registryEntryExists(kCurrentUser, keyName), kReaderSeesRegistry);
    EXPECT_EQ(readRegistryText(kCurrentUser, keyName), kReaderSeesRegistry ? "default text" : "");
}

// The part before the backslash is empty and stands for the root key; the part after it is the
// value name.
TEST(RegistryAddresses, LeadingBackslashNamesAValueOfTheRootKey) {
    const Text valueName = uniqueName("GbsetupRootValue");
    // The length 12 is the 11 characters of the text and the ending zero. The value goes straight
    // into the root key without a TestKey, so the test deletes it itself at the end; the checks
    // between are EXPECTs, which let it get there after a mismatch.
    ASSERT_EQ(RegSetValueExA(HKEY_CURRENT_USER, valueName.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("in the root"), 12),
              ERROR_SUCCESS);
    EXPECT_EQ(registryEntryExists(kCurrentUser, "\\" + valueName), kReaderSeesRegistry);
    EXPECT_EQ(readRegistryText(kCurrentUser, "\\" + valueName), kReaderSeesRegistry ? "in the root" : "");
    EXPECT_FALSE(registryEntryExists(kCurrentUser, valueName)) << "without the backslash it names a key";
    RegDeleteValueA(HKEY_CURRENT_USER, valueName.c_str());
}

}  // namespace
}  // namespace gbsetup
