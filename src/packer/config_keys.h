// Every key a config may hold, in one table: the config reader, `gbsetup init`'s starter config,
// `gbsetup help` and the manual page are made from it, and a test holds the README's table to it.
#pragma once

#include <cstddef>
#include <string>

namespace gbsetup::packer {

enum class KeyType { String, Boolean, StringList };

// The keys fall into groups, shown together by init, the help and the manual page.
enum class KeyGroup { Software, Pages, Pictures, Actions, Options, Packing, Shortcut };

struct ConfigKey {
    const char* name;  // "shortcut.target" for the key target of the table [shortcut]
    KeyType type;
    KeyGroup group;
    bool required;
    // Values: for a string key the text itself, else TOML. NAME stands for the software's name.
    const char* defaultValue;      // what the installer or the packer uses without the key; nullptr: none
    const char* example;           // a value to show for a key without a default
    const char* help;              // one line
    const char* overriddenBy;      // the option of `gbsetup pack` that replaces it, or nullptr
    const char* mustBe = nullptr;  // for a list: what the refusal of another type says it must be
};

inline constexpr std::size_t kConfigKeyCount = 27;
extern const ConfigKey (&kConfigKeys)[kConfigKeyCount];

// The key named `name`; throws std::logic_error for a name the table lacks (a reader's fault).
const ConfigKey& configKey(const std::string& name);

// Why a value of another type is refused.
std::string wrongType(const ConfigKey& key);

const char* keyTypeName(KeyType type);
const char* keyGroupTitle(KeyGroup group);

// The table that holds the keys of a group, "" for the top level ("shortcut" for Shortcut).
std::string keyTable(const ConfigKey& key);
// The key's name within its table ("target" for "shortcut.target").
std::string keyShortName(const ConfigKey& key);

// A TOML string: a basic string when it needs no escape, else a literal string when it can be
// one, else a basic string with escapes.
std::string tomlString(const std::string& utf8);

// A value of the table (a default or an example) in TOML, with NAME replaced by `softwareName`.
std::string tomlValue(const ConfigKey& key, const char* value, const std::string& softwareName);

// `text` in lines of at most `width` columns where its words allow: the first begins with
// `first`, the others with `next`.
std::string wrapped(const std::string& text, std::size_t width, const std::string& first, const std::string& next);

// The keys section of `gbsetup help`: each key with its type, its default and what it does.
std::string configKeysHelp();

}  // namespace gbsetup::packer
