/*
 * Checks, splits, joins and compares names and paths held as GBK bytes. Nearly everything rests on
 * one walk that steps over whole characters, because a byte such as 0x5C may be the second half of
 * a character instead of a separator. The path checks split a path into components and pass each
 * one to the same component check, which returns the first problem it meets. The functions keep no
 * state and touch no disk.
 */
#include "install/zip_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace gbsetup {
namespace {

bool isGbkTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

// Calls onCharacter(start, length) for each character, a lead byte taking the byte after it.
template <typename OnCharacter>
void forEachCharacter(const Text& text, OnCharacter onCharacter) {
    std::size_t i = 0;
    while (i < text.size()) {
        // A lead byte at the very end has no partner and is passed on with length 1, which is how
        // isValidGbk notices a character cut in half.
        const std::size_t length = isGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        onCharacter(i, length);
        i += length;
    }
}

bool isValidGbk(const Text& text) {
    bool valid = true;
    forEachCharacter(text, [&](std::size_t start, std::size_t length) {
        const auto byte = static_cast<unsigned char>(text[start]);
        if (length == 2) {
            valid = valid && isGbkTrailByte(static_cast<unsigned char>(text[start + 1]));
        } else {
            valid = valid && !isGbkLeadByte(byte) && byte != 0xFF;
        }
    });
    return valid;
}

// Windows ignores blanks before the extension: "aux .txt" is the device AUX too.
bool isDeviceName(const Text& component) {
    static const std::array<const char*, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // Cut at the first dot, not the last, so "con.tar.gz" is tested as "CON".
    Text stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    for (const char* name : plain) {
        if (stem == name) return true;
    }
    // "COM1" matches; "COM10" has five characters and "COM0" lies outside the digit range, so both
    // are ordinary names.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// The first single-byte character that no file name may hold, with its problem.
NameCheck forbiddenCharacterIn(const Text& component) {
    NameCheck found;
    forEachCharacter(component, [&](std::size_t start, std::size_t length) {
        // The walk cannot be stopped early, so once a problem is found the remaining characters
        // are skipped to keep the first one. Two-byte characters are skipped because their trail
        // byte may equal "\" or "|".
        if (length == 2 || found.problem != NameProblem::None) return;
        const auto byte = static_cast<unsigned char>(component[start]);
        // Has to come before the strchr test: strchr also finds the terminating NUL, so a zero
        // byte would otherwise be reported as a forbidden character.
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

NameCheck checkComponent(const Text& component) {
    if (component.empty()) return {NameProblem::EmptyComponent, component};
    if (component == "." || component == "..") return {NameProblem::DotComponent, component};
    // The checks below rely on whole characters, so malformed bytes are turned away first.
    if (!isValidGbk(component)) return {NameProblem::InvalidGbk, component};
    const NameCheck forbidden = forbiddenCharacterIn(component);
    if (forbidden.problem != NameProblem::None) return forbidden;
    const char last = component.back();  // valid GBK: a trail byte is never "." or " "
    if (last == '.' || last == ' ') return {NameProblem::EndsInDotOrBlank, component};
    if (isDeviceName(component)) return {NameProblem::DeviceName, component};
    return {};
}

NameCheck checkRelativePath(const Text& path) {
    if (path.empty()) return {NameProblem::Empty, path};
    // Drive and leading separator are tested before splitting to give the more exact problem;
    // otherwise "C:\x" would be reported as a forbidden ":" and "\x" as an empty component.
    if (path.size() >= 2 && path[1] == ':') return {NameProblem::Drive, path.substr(0, 2)};
    if (path[0] == '\\' || path[0] == '/') return {NameProblem::LeadingSeparator, path.substr(0, 1)};
    for (const Text& component : splitPathComponents(path, true)) {
        const NameCheck check = checkComponent(component);
        if (check.problem != NameProblem::None) return check;
    }
    return {};
}

TextList splitPathComponents(const Text& path, bool backslashSeparates) {
    // Starts with one component, so the result is never empty: "" gives one empty component,
    // "a//b" gives "a", "", "b", and "dir/" gives "dir", "".
    TextList components(1);
    forEachCharacter(path, [&](std::size_t start, std::size_t length) {
        const char c = path[start];
        if (length == 1 && (c == '/' || (backslashSeparates && c == '\\'))) {
            components.emplace_back();
        } else {
            components.back().append(path, start, length);
        }
    });
    return components;
}

bool endsWithBackslash(const Text& path) {
    // Overwritten at every character, so the last one decides. Looking at the final byte alone
    // could not tell a separator from a trail byte 0x5C.
    bool lastIsBackslash = false;
    forEachCharacter(
        path, [&](std::size_t start, std::size_t length) { lastIsBackslash = length == 1 && path[start] == '\\'; });
    return lastIsBackslash;
}

bool isAbsoluteFolder(const Text& folder) {
    return (!folder.empty() && (folder[0] == '/' || folder[0] == '\\')) || (folder.size() >= 2 && folder[1] == ':');
}

Text memberDestinationPath(const Text& folder, const Text& memberName) {
    Text path = folder;
    if (!endsWithBackslash(folder)) path += '\\';
    const std::size_t nameStart = path.size();
    path += memberName;
    // A plain byte replacement is enough here, since "/" is 0x2F and trail bytes start at 0x40.
    // Only the name is converted; the folder keeps its own spelling. "C:\App" and "bin/a.exe" give
    // "C:\App\bin\a.exe".
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(nameStart), path.end(), '/', '\\');
    return path;
}

bool isSafeMemberName(const Text& memberName) {
    if (!isValidGbk(memberName)) return false;
    TextList components = splitPathComponents(memberName, true);
    // Drops just one trailing empty component, so "dir//" is still refused. The size test keeps
    // the single empty component of an empty name, which then fails as well.
    if (components.size() > 1 && components.back().empty()) components.pop_back();  // "dir/"
    return std::all_of(components.begin(), components.end(),
                       [](const Text& component) { return checkComponent(component).problem == NameProblem::None; });
}

Text parentFolder(const Text& path) {
    std::size_t lastBackslash = Text::npos;
    forEachCharacter(path, [&](std::size_t start, std::size_t length) {
        if (length == 1 && path[start] == '\\') lastBackslash = start;
    });
    return lastBackslash == Text::npos ? Text() : path.substr(0, lastBackslash);
}

Text fileNamePart(const Text& path) {
    std::size_t nameStart = 0;
    forEachCharacter(path, [&](std::size_t start, std::size_t length) {
        // A path that ends with a backslash therefore has an empty file name.
        if (length == 1 && path[start] == '\\') nameStart = start + 1;
    });
    return path.substr(nameStart);
}

Text pathCompareKey(const Text& path) {
    Text key = path;
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (isGbkLeadByte(static_cast<unsigned char>(key[i])) && i + 1 < key.size()) {
            // Steps over the trail byte unchanged; lowering a trail byte 0x41 to 0x61 would turn
            // the character into another one.
            ++i;
        } else {
            key[i] = asciiLower(key[i]);
        }
    }
    return key;
}

// Keys are as long as their paths, so differing sizes settle the answer without building them.
bool samePath(const Text& a, const Text& b) { return a.size() == b.size() && pathCompareKey(a) == pathCompareKey(b); }

}  // namespace gbsetup
