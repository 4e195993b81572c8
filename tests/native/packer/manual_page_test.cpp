/*
 * Checks the escaping of text for troff, then that the manual page holds an entry for each command
 * and config key, searched for in escaped form because the page is troff source.
 */
#include "packer/manual_page.h"

#include <gtest/gtest.h>

#include "packer/commands.h"
#include "packer/config_keys.h"

namespace gbsetup::packer {
namespace {

TEST(ManualPage, TextIsEscapedForTroff) {
    struct Case {
        std::string text, troff;
    };
    const Case cases[] = {
        {".TH not a request\n'also not", "\\&.TH not a request\n\\&'also not"},
        {"a.b\nc'd", "a.b\nc'd"},
        {"--source C:\\x", "\\-\\-source C:\\ex"},
        {"许可协议", "\\[u8BB8]\\[u53EF]\\[u534F]\\[u8BAE]"},
        {"ü😀", "\\[u00FC]\\[u1F600]"},
        {"bad\xE8!", "bad\\[uFFFD]!"},  // a lead byte without its continuation
        {"lone\x80", "lone\\[uFFFD]"},  // a continuation byte without its lead
    };
    for (const Case& c : cases) EXPECT_EQ(troffText(c.text), c.troff) << c.text;
}

TEST(ManualPage, NamesEveryCommandAndEveryKey) {
    const std::string page = manualPage("1.2.3");
    EXPECT_EQ(page.rfind(".TH GBSETUP 1 \"\" \"gbsetup 1.2.3\"", 0), 0u) << page.substr(0, 80);
    for (std::size_t i = 0; i < kPackerCommandCount; ++i) {
        // Only the usage's first line is searched for; without a newline, find gives npos and
        // substr keeps the whole text.
        const std::string usage = kPackerCommands[i].usage;
        EXPECT_NE(page.find(troffText(usage.substr(0, usage.find('\n')))), std::string::npos)
            << kPackerCommands[i].name;
    }
    // The newline at the end keeps a key from matching a longer one that starts with its name.
    for (const ConfigKey& key : kConfigKeys)
        EXPECT_NE(page.find(".TP\n.B " + troffText(key.name) + "\n"), std::string::npos) << key.name;
}

}  // namespace
}  // namespace gbsetup::packer
