/*
 * Checks which addresses may be opened and how a registered browser command becomes the command
 * line that opens one. webAddressToOpen filters and completes the address; browserCommandLine cuts
 * the command at its placeholder and adds the address in quotes. Both return false on refusal and
 * leave the output argument as it was, which the tests detect with the text "untouched".
 */
#include "package/web_address.h"

#include <gtest/gtest.h>

namespace gbsetup {
namespace {

// toOpen counts only when opened is true; refused rows leave it empty.
struct AddressCase {
    const char* address;
    bool opened;
    const char* toOpen;
};

class WebAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(WebAddressTest, OpensOnlyWebAddresses) {
    const AddressCase& c = GetParam();
    Text toOpen = "untouched";
    EXPECT_EQ(webAddressToOpen(c.address, toOpen), c.opened);
    EXPECT_EQ(toOpen, c.opened ? c.toOpen : "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebAddressTest,
    testing::Values(AddressCase{"http://example.com/help", true, "http://example.com/help"},
                    AddressCase{"https://example.com/a?b=c#d", true, "https://example.com/a?b=c#d"},
                    AddressCase{"HTTP://EXAMPLE.COM", true, "HTTP://EXAMPLE.COM"},
                    AddressCase{"hTtPs://example.com", true, "hTtPs://example.com"},
                    AddressCase{"www.example.com/help", true, "http://www.example.com/help"},
                    AddressCase{"example.com", true, "http://example.com"},
                    AddressCase{"www.example.com/a:b", true, "http://www.example.com/a:b"},
                    // GBK bytes (帮助) in the path are kept.
                    AddressCase{"www.example.com/\xB0\xEF\xD6\xFA", true, "http://www.example.com/\xB0\xEF\xD6\xFA"},
                    AddressCase{"", false, ""}, AddressCase{"file:///C:/Windows/system32/calc.exe", false, ""},
                    AddressCase{"FILE://server/share", false, ""}, AddressCase{"javascript:alert(1)", false, ""},
                    AddressCase{"ms-settings:", false, ""}, AddressCase{"mailto:a@example.com", false, ""},
                    AddressCase{"C:\\Windows\\notepad.exe", false, ""},
                    AddressCase{"\\\\server\\share\\setup.exe", false, ""}, AddressCase{"/etc/passwd", false, ""},
                    AddressCase{"localhost:8080/help", false, ""},
                    AddressCase{"http://example.com/\" --flag", false, ""},
                    AddressCase{"http://example.com/'x'", false, ""}, AddressCase{"http://example.com/a b", false, ""},
                    AddressCase{"www.example.com/a\tb", false, ""}, AddressCase{"http://example.com/\r\nx", false, ""},
                    AddressCase{"http://example.com/\x7F", false, ""}, AddressCase{"https:example.com", false, ""},
                    AddressCase{"httpx://example.com", false, ""}));

struct CommandCase {
    const char* registered;
    const char* commandLine;
};

class BrowserCommandTest : public testing::TestWithParam<CommandCase> {};

// Whatever follows the placeholder is dropped, such as "--new" or "-nohome". Without a placeholder
// the whole command is kept and the address goes at its end.
TEST_P(BrowserCommandTest, CutsAtPlaceholderAndQuotesAddress) {
    Text commandLine;
    ASSERT_TRUE(browserCommandLine(GetParam().registered, "http://example.com/help", commandLine));
    EXPECT_EQ(commandLine, GetParam().commandLine);
}

// The expected double spaces are intended: the command's own blank before the placeholder stays,
// and one more is added before the quoted address. Where the program's closing quote touches the
// placeholder, there is just one.
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserCommandTest,
    testing::Values(CommandCase{"\"C:\\Program Files\\Web\\web.exe\" -osint -url \"%1\"",
                                "\"C:\\Program Files\\Web\\web.exe\" -osint -url  \"http://example.com/help\""},
                    CommandCase{"\"C:\\Web\\web.exe\" \"%1\" --new",
                                "\"C:\\Web\\web.exe\"  \"http://example.com/help\""},
                    // An unquoted program is given quoted.
                    CommandCase{"C:\\Web\\web.exe %1 -nohome", "\"C:\\Web\\web.exe\"  \"http://example.com/help\""},
                    CommandCase{"C:\\Web\\web.exe -nohome", "\"C:\\Web\\web.exe\" -nohome \"http://example.com/help\""},
                    CommandCase{"  \"D:\\Web\\web.exe\"\"%1\"", "\"D:\\Web\\web.exe\" \"http://example.com/help\""},
                    // The quoted placeholder wins over a bare one that comes first.
                    CommandCase{"C:\\web.exe %1x \"%1\"", "\"C:\\web.exe\" %1x  \"http://example.com/help\""}));

// A program not given by its full path from a drive would be looked for in the installer's
// own folder (where a planted browser.exe may wait) and on the search path: nothing starts.
TEST(BrowserCommand, ProgramWithoutAFullPathGivesNothing) {
    Text commandLine = "untouched";
    // The rows include "C:web.exe", which is relative to the current folder of drive C,
    // "\Web\web.exe", which has no drive, a network path, a digit as the drive, a quote that is
    // never closed and an empty quoted program.
    for (const char* registered : {"web.exe \"%1\"", "\"web.exe\" \"%1\"", "Web\\web.exe %1", "\\Web\\web.exe %1",
                                   "\\\\server\\share\\web.exe %1", "C:web.exe %1", "C: \"%1\"", "1:\\web.exe %1",
                                   "\"C:\\Web\\web.exe %1", "\"\" C:\\Web\\web.exe %1"}) {
        EXPECT_FALSE(browserCommandLine(registered, "http://example.com", commandLine)) << registered;
    }
    // One check after the loop is enough, because text written by any of the calls would still be
    // there.
    EXPECT_EQ(commandLine, "untouched");
}

TEST(BrowserCommand, MissingCommandGivesNothing) {
    Text commandLine = "untouched";
    EXPECT_FALSE(browserCommandLine("", "http://example.com", commandLine));
    EXPECT_EQ(commandLine, "untouched");
}

TEST(BrowserCommand, CommandWithNothingBeforePlaceholderGivesNothing) {
    Text commandLine = "untouched";
    // Blanks before the placeholder do not count as a program.
    for (const char* registered : {"\"%1\"", "%1", "  \"%1\" -x"}) {
        EXPECT_FALSE(browserCommandLine(registered, "http://example.com", commandLine)) << registered;
    }
    EXPECT_EQ(commandLine, "untouched");
}

TEST(BrowserCommand, CommandThatDidNotFitItsBufferCountsAsMissing) {
    const Text fits = "C:\\" + Text(253, 'w') + " %1";  // 259 bytes and the NUL
    // The first command has 3 + 253 + 3 = 259 bytes. This one has 260, which leaves no room for
    // the NUL in a buffer of 260.
    const Text tooLong = "C:\\" + Text(254, 'w') + " %1";
    Text commandLine;
    // Guards the arithmetic: with another length the two calls below would no longer sit on either
    // side of the limit.
    ASSERT_EQ(fits.size(), 259u);
    EXPECT_TRUE(browserCommandLine(fits, "http://example.com", commandLine));
    EXPECT_EQ(commandLine, "\"C:\\" + Text(253, 'w') + "\"  \"http://example.com\"");
    commandLine = "untouched";
    EXPECT_FALSE(browserCommandLine(tooLong, "http://example.com", commandLine));
    EXPECT_EQ(commandLine, "untouched");
}

// browserCommandLine checks the address itself instead of relying on webAddressToOpen. A quote
// inside it would end the quoted argument and turn the rest, here "& calc", into further
// arguments.
TEST(BrowserCommand, AddressThatWouldLeaveItsQuotesIsRefused) {
    Text commandLine = "untouched";
    for (const char* address : {"", "http://x/\" & calc", "http://x/a b", "http://x/\n"}) {
        EXPECT_FALSE(browserCommandLine("C:\\Web\\web.exe \"%1\"", address, commandLine)) << address;
    }
    EXPECT_EQ(commandLine, "untouched");
}

}  // namespace
}  // namespace gbsetup
