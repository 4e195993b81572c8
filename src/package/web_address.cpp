#include "package/web_address.h"

#include <cstddef>

namespace gbsetup {
namespace {

constexpr std::size_t kRegisteredCommandBufferSize = 260;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Quotes, blanks and control characters would let the address leave its place in a command.
bool fitsInQuotes(const Text& address) {
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'') return false;
    }
    return true;
}

bool startsWithIgnoringCase(const Text& t, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= t.size()) return false;
        char c = t[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// A colon before the first '/', '?' or '#' ends a scheme (or names a drive, as in C:\).
bool hasScheme(const Text& address) {
    for (const char c : address) {
        if (c == ':') return true;
        if (c == '/' || c == '?' || c == '#') return false;
    }
    return false;
}

// The program of a command: up to the closing quote when the command starts with one (after
// blanks), else up to the first blank; rest is what follows it.
bool splitProgram(const Text& command, Text& program, Text& rest) {
    const std::size_t start = command.find_first_not_of(' ');
    if (start == Text::npos) return false;
    std::size_t end;
    if (command[start] == '"') {
        end = command.find('"', start + 1);
        if (end == Text::npos) return false;
        program = command.substr(start + 1, end - start - 1);
        ++end;
    } else {
        end = command.find(' ', start);
        if (end == Text::npos) end = command.size();
        program = command.substr(start, end - start);
    }
    rest = command.substr(end);
    return true;
}

bool isFullPathFromDrive(const Text& path) {
    return path.size() > 3 && isAsciiLetter(path[0]) && path[1] == ':' && path[2] == '\\';
}

}  // namespace

bool webAddressToOpen(const Text& address, Text& toOpen) {
    if (address.empty() || !fitsInQuotes(address)) return false;
    if (startsWithIgnoringCase(address, "http://") || startsWithIgnoringCase(address, "https://")) {
        toOpen = address;
        return true;
    }
    if (hasScheme(address) || !(isAsciiLetter(address[0]) || isAsciiDigit(address[0]))) return false;
    toOpen = concatText({"http://", address});
    return true;
}

bool browserCommandLine(const Text& registeredCommand, const Text& address, Text& commandLine) {
    if (registeredCommand.empty() || registeredCommand.size() >= kRegisteredCommandBufferSize) return false;
    if (address.empty() || !fitsInQuotes(address)) return false;
    Text command = registeredCommand;
    std::int32_t cut = findText(command, "\"%1\"");
    if (cut < 0) cut = findText(command, "%1");
    if (cut > 0) command = leftText(command, cut - 1);
    Text program;
    Text rest;
    if (!splitProgram(command, program, rest) || !isFullPathFromDrive(program)) return false;
    commandLine = concatText({"\"", program, "\"", rest, " \"", address, "\""});
    return true;
}

}  // namespace gbsetup
