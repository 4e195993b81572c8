/*
 * Splits, checks and rebuilds member names and backslash paths in double-byte code pages. The
 * scanning helpers step over whole characters, so a trail byte that equals a backslash is not
 * taken for a separator, and the path functions are built on them. checkComponent judges a single
 * level; checkRelativePath and isSafeMemberName apply it along a whole name. Nothing here touches
 * the file system.
 */
#include "archive/zip_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace gbsetup {
namespace {

// Calls onCharacter(start, length) for each character, a lead byte taking the byte after it.
template <typename OnCharacter>
void forEachCharacter(const Text& text, const LeadBytes& rules, OnCharacter onCharacter) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = rules.characterLength(text, i);
        onCharacter(i, length);
        i += length;
    }
}

// The byte where each backslash character of path starts, in order.
template <typename OnBackslash>
void forEachBackslash(const Text& path, const LeadBytes& rules, OnBackslash onBackslash) {
    forEachCharacter(path, rules, [&](std::size_t start, std::size_t length) {
        if (length == 1 && path[start] == '\\') onBackslash(start);
    });
}

bool isSeparator(char c, bool backslashSeparates) { return c == '/' || (backslashSeparates && c == '\\'); }

// The components between separators, each with the separator that ends it (0 for the last).
template <typename OnComponent>
void forEachComponent(const Text& path, const LeadBytes& rules, bool backslashSeparates, OnComponent onComponent) {
    // N separators give N + 1 components, empty ones included: "a/b/" yields "a", "b" and "", and
    // an empty path yields one empty component.
    std::size_t componentStart = 0;
    forEachCharacter(path, rules, [&](std::size_t start, std::size_t length) {
        if (length == 1 && isSeparator(path[start], backslashSeparates)) {
            onComponent(path.substr(componentStart, start - componentStart), path[start]);
            componentStart = start + 1;
        }
    });
    onComponent(path.substr(componentStart), '\0');
}

// Windows ignores blanks before the extension: "aux .txt" is the device AUX too.
bool isDeviceName(const Text& component) {
    static const std::array<const char*, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // The stem ends at the first dot, so "nul.tar.gz" is NUL as well.
    Text stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    for (const char* name : plain) {
        if (stem == name) return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// The first single-byte character that no file name may hold, with its problem.
NameCheck forbiddenCharacterIn(const Text& component, const LeadBytes& rules) {
    NameCheck found;
    forEachCharacter(component, rules, [&](std::size_t start, std::size_t length) {
        // The scan cannot stop early, so characters after the first finding are passed over. A
        // two-byte character is skipped whole: its second byte may equal "|".
        if (length == 2 || found.problem != NameProblem::None) return;
        const auto byte = static_cast<unsigned char>(component[start]);
        // Zero has to be caught here: strchr also matches the terminating zero and would report it
        // as ForbiddenCharacter.
        if (byte < 0x20 || byte == 0x7F) {
            found = {NameProblem::ControlCharacter, component.substr(start, 1)};
        } else if (std::strchr("\\/:*?\"<>|", byte) != nullptr) {
            found = {NameProblem::ForbiddenCharacter, component.substr(start, 1)};
        }
    });
    return found;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

NameCheck checkComponent(const Text& component, const LeadBytes& rules) {
    if (component.empty()) return {NameProblem::EmptyComponent, component};
    if (component == "." || component == "..") return {NameProblem::DotComponent, component};
    // This comes before the scan and the look at the last byte, which both rely on whole
    // characters.
    if (!rules.isWellFormed(component)) return {NameProblem::InvalidGbk, component};
    const NameCheck forbidden = forbiddenCharacterIn(component, rules);
    if (forbidden.problem != NameProblem::None) return forbidden;
    const char last = component.back();  // well formed: a trail byte is never "." or " "
    if (last == '.' || last == ' ') return {NameProblem::EndsInDotOrBlank, component};
    if (isDeviceName(component)) return {NameProblem::DeviceName, component};
    return {};
}

NameCheck checkRelativePath(const Text& path, const LeadBytes& rules) {
    if (path.empty()) return {NameProblem::Empty, path};
    // These checks come first because the component check would report a drive's colon as a
    // forbidden character and a leading separator as an empty component.
    if (path.size() >= 2 && path[1] == ':') return {NameProblem::Drive, path.substr(0, 2)};
    if (path[0] == '\\' || path[0] == '/') return {NameProblem::LeadingSeparator, path.substr(0, 1)};
    NameCheck found;
    forEachComponent(path, rules, true, [&](const Text& component, char) {
        if (found.problem == NameProblem::None) found = checkComponent(component, rules);
    });
    return found;
}

TextList splitPathComponents(const Text& path, bool backslashSeparates) {
    TextList components;
    forEachComponent(path, kGbkLeadBytes, backslashSeparates,
                     [&](const Text& component, char) { components.push_back(component); });
    return components;
}

// The path is scanned from its start because the last byte alone cannot tell: in the GBK pair 0x95
// 0x5C it is a trail byte.
bool endsWithBackslash(const Text& path, const LeadBytes& rules) {
    bool lastIsBackslash = false;
    forEachCharacter(path, rules, [&](std::size_t start, std::size_t length) {
        lastIsBackslash = length == 1 && path[start] == '\\';
    });
    return lastIsBackslash;
}

bool isAbsoluteFolder(const Text& folder) {
    return (!folder.empty() && (folder[0] == '/' || folder[0] == '\\')) || (folder.size() >= 2 && folder[1] == ':');
}

Text memberDestinationPath(const Text& folder, const Text& memberName, const LeadBytes& rules) {
    Text path = folder;
    if (!endsWithBackslash(folder, rules)) path += '\\';
    const std::size_t nameStart = path.size();
    path += memberName;
    // Replacing byte by byte is enough: "/" is 0x2F and GBK trail bytes start at 0x40. C:\app and
    // bin/a.dll give C:\app\bin\a.dll.
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(nameStart), path.end(), '/', '\\');
    return path;
}

Text normalizedMemberName(const Text& memberName) {
    // A leading separator is kept, so that isSafeMemberName still refuses such a name instead of
    // seeing a relative one.
    if (memberName.empty() || isSeparator(memberName[0], true)) return memberName;
    Text normalized;
    forEachComponent(memberName, kGbkLeadBytes, true, [&](const Text& component, char separator) {
        // ".\a//b/./c" becomes "a/b/c"; ".." is kept for the checks to refuse.
        if (component.empty() || component == ".") return;
        normalized += component;
        if (separator != '\0') normalized += separator;
    });
    return normalized;
}

bool isSafeMemberName(const Text& memberName) {
    if (!kGbkLeadBytes.isWellFormed(memberName)) return false;
    TextList components = splitPathComponents(memberName, true);
    // An empty name stays one empty component, which is refused. Only one trailing separator is
    // dropped, so "dir//" is refused too.
    if (components.size() > 1 && components.back().empty()) components.pop_back();  // "dir/"
    return std::all_of(components.begin(), components.end(),
                       [](const Text& component) { return checkComponent(component).problem == NameProblem::None; });
}

// The result has no trailing backslash: "C:\app\a.txt" gives "C:\app". Both "a.txt" and "\a.txt"
// give an empty text, so telling them apart takes a look at the first byte.
Text parentFolder(const Text& path, const LeadBytes& rules) {
    std::size_t lastBackslash = Text::npos;
    forEachBackslash(path, rules, [&](std::size_t at) { lastBackslash = at; });
    return lastBackslash == Text::npos ? Text() : path.substr(0, lastBackslash);
}

Text fileNamePart(const Text& path, const LeadBytes& rules) {
    std::size_t nameStart = 0;
    forEachBackslash(path, rules, [&](std::size_t at) { nameStart = at + 1; });
    return path.substr(nameStart);
}

Text pathCompareKey(const Text& path, const LeadBytes& rules) {
    Text key = path;
    forEachCharacter(key, rules, [&](std::size_t start, std::size_t length) {
        // Only single-byte characters are lowered: a trail byte may lie in A to Z, and changing it
        // would make another character.
        if (length == 1) key[start] = asciiLower(key[start]);
    });
    return key;
}

bool samePath(const Text& a, const Text& b, const LeadBytes& rules) {
    // The key keeps the path's length, so unequal sizes settle it without building keys.
    return a.size() == b.size() && pathCompareKey(a, rules) == pathCompareKey(b, rules);
}

}  // namespace gbsetup
