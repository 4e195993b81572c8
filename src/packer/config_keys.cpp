/*
 * Holds the table of config keys and the functions that turn its rows into text for people. Each
 * row is constant data, which the lookups and the help read without changing it. The help is built
 * in layers: configKeysHelp walks the rows in table order, tomlValue puts a default into TOML by
 * way of tomlString, and wrapped breaks the result into indented lines. The table is the only
 * shared state, so the functions can be called in any order. A new row needs kConfigKeyCount
 * raised in the header, and then appears in the help by itself.
 */
#include "packer/config_keys.h"

#include <cstdio>
#include <stdexcept>

namespace gbsetup::packer {

namespace {
// Short names for the type column of the table below.
constexpr KeyType S = KeyType::String, B = KeyType::Boolean, L = KeyType::StringList;
}  // namespace

// The order is the reader's and the starter config's. The string defaults of the pages and the
// shortcut are the installer's own.
constexpr ConfigKey kTable[] = {
    {"name", S, KeyGroup::Software, true, nullptr, nullptr,
     "the software's name: its install folder's and shortcut's name, and how an earlier install is found", nullptr},
    {"source", S, KeyGroup::Software, true, nullptr, nullptr, "the folder to carry, or a ready .zip", "--source"},
    {"layout", S, KeyGroup::Software, false, "top-folder", nullptr,
     "\"top-folder\": the folder's contents install under a folder named `name`; \"as-is\": directly", nullptr},
    {"licence_title", S, KeyGroup::Pages, false, "许可协议", nullptr, "the licence page's title", nullptr},
    {"licence_title_file", S, KeyGroup::Pages, false, nullptr, "licence-title.txt",
     "... or a UTF-8 file that holds it, instead of licence_title", nullptr},
    {"licence_text", S, KeyGroup::Pages, false, "软件使用许可协议：无", nullptr, "the licence page's text", nullptr},
    {"licence_text_file", S, KeyGroup::Pages, false, nullptr, "licence.txt",
     "... or a UTF-8 file that holds it, instead of licence_text", nullptr},
    {"install_title", S, KeyGroup::Pages, false, "安装", nullptr, "the install page's title", nullptr},
    {"install_title_file", S, KeyGroup::Pages, false, nullptr, "install-title.txt",
     "... or a UTF-8 file that holds it, instead of install_title", nullptr},
    {"install_text", S, KeyGroup::Pages, false, "欢迎软件安装使用本软件", nullptr, "the install page's text", nullptr},
    {"install_text_file", S, KeyGroup::Pages, false, nullptr, "install.txt",
     "... or a UTF-8 file that holds it, instead of install_text", nullptr},
    {"icon", S, KeyGroup::Pictures, false, nullptr, "icon.ico",
     "an .ico file: the window's icon and the installer's program icon (without it, the stub's own)", nullptr},
    {"cover", S, KeyGroup::Pictures, false, nullptr, "cover.bmp",
     "a BMP, PNG or JPEG picture shown on the window (without it, none)", nullptr},
    {"run_after_install", S, KeyGroup::Actions, false, nullptr, "NAME\\NAME.exe",
     "the program to start after installing, relative to the install folder, then its arguments (without it, "
     "none)",
     nullptr},
    {"processes_to_end", L, KeyGroup::Actions, false, "[]", nullptr,
     "the program file names whose processes are ended before installing", nullptr, "a list of program file names"},
    {"error_web_page", S, KeyGroup::Actions, false, nullptr, "https://example.com/help",
     "the web page opened when the installation fails (without it, none)", nullptr},
    {"cover_link", S, KeyGroup::Actions, false, nullptr, "https://example.com/",
     "the web page a click on the cover picture opens (without it, none)", nullptr},
    {"uninstaller", B, KeyGroup::Options, false, "true", nullptr,
     "register the installation in the system's list of programs and place an uninstaller", nullptr},
    {"publisher", S, KeyGroup::Options, false, nullptr, "Example Ltd.",
     "the publisher shown in that list (without it, none)", nullptr},
    {"version", S, KeyGroup::Options, false, nullptr, "1.0", "the version shown in that list (without it, none)",
     nullptr},
    {"unattended", B, KeyGroup::Options, false, "true", nullptr,
     "accept a silent install from the command line: setup.exe /S [/D=FOLDER] [/LOG=FILE]", nullptr},
    {"compression", S, KeyGroup::Packing, false, "deflate", nullptr,
     "\"deflate\", or \"lzma\" (smaller, slower to pack; ZIP tools that know LZMA read it too)", "--compression"},
    {"solid", B, KeyGroup::Packing, false, "false", nullptr,
     "with \"lzma\": similar files share one stream, for the smallest installer that only gbsetup and the "
     "installer read",
     nullptr},
    {"sign", L, KeyGroup::Packing, false, nullptr,
     R"(["osslsigncode", "sign", "-pkcs12", "cert.p12", "-readpass", "pass.txt", "-h", "sha256", "-in", "{in}", "-out", "{out}"])",
     "the command that signs the uninstaller and the installer: a program and its arguments, run without a "
     "shell in the config's folder, with {in} and {out} (the file to sign, the signed file it writes) or "
     "{file} (a file it signs in place); without it, unsigned",
     "--sign", "a list: the signing program, then its arguments"},
    {"shortcut.target", S, KeyGroup::Shortcut, false, "NAME\\NAME.exe", nullptr,
     "the program the shortcut starts, relative to the install folder", nullptr},
    {"shortcut.name", S, KeyGroup::Shortcut, false, "NAME", nullptr, "the shortcut's name on the desktop", nullptr},
    {"shortcut.description", S, KeyGroup::Shortcut, false, "NAME - 桌面快捷图标", nullptr, "the shortcut's description",
     nullptr},
};
// The header needs the count as a constant, since the type of kConfigKeys includes it. A row added
// or removed without changing the count stops the build here.
static_assert(sizeof kTable / sizeof kTable[0] == kConfigKeyCount, "kConfigKeyCount counts the table's rows");
// A reference, not a copy. It is bound before any dynamic initialisation runs, so other static
// objects may read the table too.
const ConfigKey (&kConfigKeys)[kConfigKeyCount] = kTable;

// Compares the whole dotted name, so a key of a TOML table is found as shortcut.target, not as
// target. The reference stays valid for the life of the program.
const ConfigKey& configKey(const std::string& name) {
    for (const ConfigKey& key : kConfigKeys)
        if (name == key.name) return key;
    throw std::logic_error("the config key " + name + " is not in the table of keys");
}

// A list row must bring its own mustBe: the fallback tells only booleans from strings, so a list
// without one would be refused with "must be a string".
std::string wrongType(const ConfigKey& key) {
    if (key.mustBe) return std::string("must be ") + key.mustBe;
    return key.type == KeyType::Boolean ? "must be true or false" : "must be a string";
}

// The switch has no default case, so a compiler that checks enumerations can warn when a new type
// has no name here.
const char* keyTypeName(KeyType type) {
    switch (type) {
        case KeyType::String: return "string";
        case KeyType::Boolean: return "boolean";
        case KeyType::StringList: return "list of strings";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// As in keyTypeName, a new group needs its own case, or its title is empty.
const char* keyGroupTitle(KeyGroup group) {
    switch (group) {
        case KeyGroup::Software: return "The software";
        case KeyGroup::Pages: return "The pages";
        case KeyGroup::Pictures: return "The pictures";
        case KeyGroup::Actions: return "What the installer does";
        case KeyGroup::Options: return "The installer options";
        case KeyGroup::Packing: return "How gbsetup packs";
        case KeyGroup::Shortcut: return "The desktop shortcut";
    }
    return "";
}

// "shortcut.target" gives "shortcut"; a name without a dot, such as "icon", gives the empty string
// for the top level.
std::string keyTable(const ConfigKey& key) {
    const std::string name = key.name;
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string keyShortName(const ConfigKey& key) {
    const std::string name = key.name;
    // Without a dot, find returns npos, and npos + 1 wraps to 0, so the whole name is returned.
    return name.substr(name.find('.') + 1);
}

// Tries the two unescaped forms first. Demo\Demo.exe holds a backslash, which rules out the basic
// form, so it becomes 'Demo\Demo.exe'. It's\It's.exe also holds an apostrophe, which rules out the
// literal form, so it becomes "It's\\It's.exe".
std::string tomlString(const std::string& utf8) {
    // Takes an unsigned char so that the bytes of UTF-8 sequences, 0x80 and above, do not count as
    // negative and pass for control characters. Tabs and line breaks do count as control
    // characters.
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    bool basic = true, literal = true;
    for (unsigned char c : utf8) {
        basic = basic && c != '"' && c != '\\' && !control(c);
        literal = literal && c != '\'' && !control(c);
    }
    if (basic) return "\"" + utf8 + "\"";
    if (literal) return "'" + utf8 + "'";
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (control(c)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The value must not be null: callers test a row's default or example before passing it.
std::string tomlValue(const ConfigKey& key, const char* value, const std::string& softwareName) {
    std::string text = value;
    // Values of booleans and lists are TOML already; quoting true or [] would turn them into
    // strings.
    if (key.type != KeyType::String) return text;
    // The search goes on after the inserted name, so a software name that itself contains NAME is
    // not replaced again without end.
    for (std::size_t at = 0; (at = text.find("NAME", at)) != std::string::npos; at += softwareName.size())
        text.replace(at, 4, softwareName);
    return tomlString(text);
}

// Fills each line greedily. With width 10, first "a: " and the text "one two three", the first
// line becomes "a: one two", exactly 10 long, and "three" moves to a line that begins with next. A
// word too long for the width is not split but runs past it. Empty text gives first alone and a
// line break.
std::string wrapped(const std::string& text, std::size_t width, const std::string& first, const std::string& next) {
    std::string lines, line = first;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // A line longer than its prefix already holds a word, so the new word needs a space or a
        // new line before it. Until a line has been finished, the prefix is first; after that it
        // is next.
        if (line.size() > (lines.empty() ? first : next).size()) {
            if (line.size() + 1 + word.size() <= width) {
                line += " ";
            } else {
                lines += line + "\n";
                line = next;
            }
        }
        line += word;
        start = end + 1;
    }
    return lines + line + "\n";
}

// The facts follow the help text in brackets: the row for source ends with "(string, required;
// pack --source replaces it)".
std::string configKeysHelp() {
    std::string help = "config keys (gbsetup.toml, in UTF-8; paths relative to it; NAME is the software's name):\n";
    for (const ConfigKey& key : kConfigKeys) {
        std::string facts = std::string("(") + keyTypeName(key.type);
        if (key.required) facts += ", required";
        // Passing NAME as the software's name leaves the placeholder as it is, so only the TOML
        // quoting takes effect.
        if (key.defaultValue) facts += ", default " + tomlValue(key, key.defaultValue, "NAME");
        if (key.overriddenBy) facts += std::string("; pack ") + key.overriddenBy + " replaces it";
        std::string first = "  " + std::string(key.name);
        // Pads the name to the column where the help text starts, which the following lines are
        // indented to as well. A name longer than 22 characters would be cut here; the longest
        // now, shortcut.description, has 20.
        first.resize(24, ' ');
        help += wrapped(std::string(key.help) + " " + facts + ")", 100, first, std::string(24, ' '));
    }
    return help;
}

}  // namespace gbsetup::packer
