/*
 * Generates the gbsetup manual page as troff source from the command table, the usage texts and
 * the table of config keys, so a new command or key appears without a change here. Prose written
 * in this code already carries its troff escapes, while usage and key texts pass through
 * troffText, which uses nextCodePoint for characters beyond ASCII.
 */
#include "packer/manual_page.h"

#include <cstdint>
#include <cstdio>

#include "packer/commands.h"
#include "packer/config_keys.h"

namespace gbsetup::packer {
namespace {

// The code point of the UTF-8 sequence at `i`, which it steps over; U+FFFD for a broken one.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    const unsigned char lead = byte(i++);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // A stray continuation byte, or a sequence cut off by the string's end, uses up only its first
    // byte, so the caller still moves forward.
    if (extra < 0 || i + extra > s.size()) return 0xFFFD;
    // Keeps the lead byte's payload bits. For E4 B8 AD, extra is 2 and the mask 0x0F, leaving 4;
    // the loop makes that 0x138 and then 0x4E2D.
    std::uint32_t code = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The offending byte is not stepped over, so it is read next as a character of its own.
        if ((byte(i) & 0xC0) != 0x80) return 0xFFFD;
        code = code << 6 | (byte(i++) & 0x3F);
    }
    return code;
}

// Lines kept as they are, in the fixed-width font.
std::string preformatted(const std::string& text) { return ".EX\n" + troffText(text) + ".EE\n"; }

}  // namespace

std::string troffText(const std::string& utf8) {
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < utf8.size();) {
        const char c = utf8[i];
        // troff takes a line starting with a dot or an apostrophe as a request; the zero-width \&
        // before it keeps it text.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        lineStart = c == '\n';
        if (static_cast<unsigned char>(c) >= 0x80) {
            char named[16];
            // The longest result has six hex digits and takes 10 characters, which fits the
            // buffer. nextCodePoint has already advanced `i`, hence the continue past the
            // increment.
            std::snprintf(named, sizeof named, "\\[u%04X]", static_cast<unsigned>(nextCodePoint(utf8, i)));
            out += named;
            continue;
        }
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        ++i;
    }
    return out;
}

std::string manualPage(const std::string& version) {
    std::string m;
    m += ".TH GBSETUP 1 \"\" \"gbsetup " + troffText(version) + "\" \"User Commands\"\n";
    m += ".SH NAME\ngbsetup \\- make self\\-extracting installers for Windows desktops\n";
    // preformatted puts .EE directly after the text, so a usage text must end with a newline for
    // .EE to count as a request.
    m += ".SH SYNOPSIS\n" + preformatted(kPackerUsage);
    m += ".SH DESCRIPTION\n"
         ".B gbsetup\n"
         "turns a folder and a small TOML config into\n"
         ".IR setup.exe :\n"
         "a 32\\-bit Windows installer that shows a licence page and an install page, proposes a\n"
         "target folder, ends listed processes, extracts the folder, creates a desktop shortcut and\n"
         "starts the installed program.\n"
         "It also inspects, verifies and extracts the installers it has made.\n"
         ".PP\n"
         ".B gbsetup init\n"
         "writes a starter config that names every key below.\n";
    m += ".SH COMMANDS\n";
    for (std::size_t i = 0; i < kPackerCommandCount; ++i)
        m += ".SS " + std::string(kPackerCommands[i].name) + "\n" + preformatted(kPackerCommands[i].usage);
    m += ".SH CONFIGURATION\n"
         "The config is a TOML file in UTF\\-8. Its paths are relative to its own folder and must lie\n"
         "inside that folder's tree. Its texts become GBK in the installer. NAME stands for the\n"
         "software's name.\n";
    const ConfigKey* previous = nullptr;
    for (const ConfigKey& key : kConfigKeys) {
        // A heading is written whenever the group changes, so keys of one group must stand
        // together in kConfigKeys or its heading appears twice. The table named below it is that
        // of the group's first key.
        if (!previous || previous->group != key.group) {
            m += ".SS " + troffText(keyGroupTitle(key.group)) + "\n";
            if (!keyTable(key).empty()) m += "These keys are in the table\n.BR [" + troffText(keyTable(key)) + "] .\n";
        }
        previous = &key;
        // Collected unescaped and passed through troffText once as a whole; escaping a part
        // earlier would escape its backslashes twice.
        std::string facts = keyTypeName(key.type);
        if (key.required) facts += ", required";
        if (key.defaultValue) facts += ", default " + tomlValue(key, key.defaultValue, "NAME");
        if (key.overriddenBy) facts += std::string("; gbsetup pack ") + key.overriddenBy + " replaces it";
        m += ".TP\n.B " + troffText(key.name) + "\n" + troffText(key.help) + "\n(" + troffText(facts) + ").\n";
    }
    m += ".SH FILES\n"
         ".TP\n.I /usr/share/gbsetup/gbsetup\\-stub.exe\n"
         "the installer stub, which\n.B gbsetup pack\nuses without\n.BR \\-\\-stub .\n"
         ".TP\n.I /usr/share/gbsetup/example/\n"
         "an example program with its config, ready to pack.\n";
    return m;
}

}  // namespace gbsetup::packer
