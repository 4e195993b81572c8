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

bool isDeviceName(const Text& component) {
    static const std::array<const char*, 6> plain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    Text stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    for (const char* name : plain) {
        if (stem == name) return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool isSafeComponent(const Text& component) {
    if (component.empty()) return false;
    const char last = component.back();  // a trail byte is never "." or " "
    if (last == '.' || last == ' ') return false;
    return !isDeviceName(component);
}

}  // namespace

bool endsWithBackslash(const Text& path) {
    bool lastIsBackslash = false;
    forEachCharacter(path, [&](std::size_t start, std::size_t length) {
        lastIsBackslash = length == 1 && path[start] == '\\';
    });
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
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(nameStart), path.end(), '/', '\\');
    return path;
}

bool isSafeMemberName(const Text& memberName) {
    Text name = memberName;
    std::replace(name.begin(), name.end(), '/', '\\');
    if (!isValidGbk(name)) return false;
    TextList components(1);
    bool forbiddenCharacter = false;
    forEachCharacter(name, [&](std::size_t start, std::size_t length) {
        if (length == 2) {
            components.back().append(name, start, 2);
            return;
        }
        const auto byte = static_cast<unsigned char>(name[start]);
        if (byte == '\\') {
            components.emplace_back();
            return;
        }
        if (byte < 0x20 || std::strchr(":<>\"|?*", byte) != nullptr) forbiddenCharacter = true;
        components.back() += name[start];
    });
    if (forbiddenCharacter) return false;
    if (components.size() > 1 && components.back().empty()) components.pop_back();  // "dir/"
    return std::all_of(components.begin(), components.end(), isSafeComponent);
}

bool isSafeFileName(const Text& name) {
    bool separator = false;
    forEachCharacter(name, [&](std::size_t start, std::size_t length) {
        separator = separator || (length == 1 && (name[start] == '\\' || name[start] == '/'));
    });
    return !separator && isSafeMemberName(name);
}

Text parentFolder(const Text& path) {
    std::size_t lastBackslash = Text::npos;
    forEachCharacter(path, [&](std::size_t start, std::size_t length) {
        if (length == 1 && path[start] == '\\') lastBackslash = start;
    });
    return lastBackslash == Text::npos ? Text() : path.substr(0, lastBackslash);
}

}  // namespace gbsetup
