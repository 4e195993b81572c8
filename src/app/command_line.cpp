/*
 * Turns the command lines of the installer and of the uninstaller into small structs. Both parsers
 * skip the program's name, then walk the line with one index, which readArgument moves on, and at
 * the first thing they do not know they return a separate bad struct, so a half-read command never
 * reaches the caller. /D= is taken from the raw line instead and ends the walk.
 * removalCopyArguments writes what parseUninstallerCommand reads back: change the two together.
 */
#include "app/command_line.h"

#include <cstddef>

#include "package/text.h"

namespace gbsetup {
namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t upper(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// The name must be in upper case, since only the text is raised. A prefix is enough to match, so
// callers that want the whole argument also compare its length.
bool startsWithSwitch(const std::wstring& text, std::size_t at, const wchar_t* name) {
    for (std::size_t i = 0; name[i]; ++i) {
        if (at + i >= text.size() || upper(text[at + i]) != name[i]) return false;
    }
    return true;
}

// The system's rule for the program's own name: up to the closing quote when it starts with
// one, else up to the first blank.
std::size_t afterProgramName(const std::wstring& line) {
    if (!line.empty() && line[0] == L'"') {
        const std::size_t close = line.find(L'"', 1);
        return close == std::wstring::npos ? line.size() : close + 1;
    }
    std::size_t i = 0;
    while (i < line.size() && !isBlank(line[i])) ++i;
    return i;
}

// One argument up to an unquoted blank; quotes group blanks and are dropped.
std::wstring readArgument(const std::wstring& line, std::size_t& at) {
    std::wstring argument;
    bool quoted = false;
    for (; at < line.size() && (quoted || !isBlank(line[at])); ++at) {
        if (line[at] == L'"') {
            // Works in mid-argument too: /LOG="C:\a b.txt" gives /LOG=C:\a b.txt.
            quoted = !quoted;
        } else {
            argument += line[at];
        }
    }
    return argument;
}

// A drive's root or a network share: a relative folder would depend on where the tool started us.
bool isFullPath(const std::wstring& path) {
    // A quote left over means that more text followed the folder: /D="C:\App" /S arrives here as
    // "C:\App" /S and is refused.
    if (path.find(L'"') != std::wstring::npos) return false;
    // C:App, relative to the drive's current folder, fails on the third character.
    const bool drive =
        path.size() >= 3 && upper(path[0]) >= L'A' && upper(path[0]) <= L'Z' && path[1] == L':' && path[2] == L'\\';
    const bool share = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\';
    return drive || share;
}

const wchar_t* const kRemoveSwitch = L"/REMOVE=";

// A handle's number in decimal, not 0.
bool readHandle(const std::wstring& digits, std::uintptr_t& handle) {
    // Nineteen digits stay below 10^19, which 64 bits hold, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 19) return false;
    std::uint64_t value = 0;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    // 0 already stands for "no /REMOVE=" in removeAfter. On a 32-bit build a larger number is
    // refused here instead of being cut by the cast.
    if (value == 0 || value > UINTPTR_MAX) return false;
    handle = static_cast<std::uintptr_t>(value);
    return true;
}

}  // namespace

InstallerCommand parseInstallerCommand(const std::wstring& commandLine) {
    InstallerCommand command;
    InstallerCommand bad;
    bad.mode = InstallerCommand::Mode::Bad;
    bool silent = false;
    bool anything = false;
    std::size_t at = afterProgramName(commandLine);
    for (;;) {
        while (at < commandLine.size() && isBlank(commandLine[at])) ++at;
        if (at == commandLine.size()) break;
        anything = true;
        // Tools that quote every argument give "/D=FOLDER": the same switch.
        const bool quotedFolder = commandLine[at] == L'"' && startsWithSwitch(commandLine, at + 1, L"/D=");
        if (quotedFolder || startsWithSwitch(commandLine, at, L"/D=")) {
            std::wstring folder = commandLine.substr(at + (quotedFolder ? 4 : 3));
            if (quotedFolder) {
                while (!folder.empty() && isBlank(folder.back())) folder.pop_back();
                // Nothing but blanks may follow the closing quote: "/D=C:\App" /S ends in S and is
                // bad.
                if (folder.empty() || folder.back() != L'"') return bad;
                folder.pop_back();
            }
            while (!folder.empty() && isBlank(folder.back())) folder.pop_back();
            if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
                folder = folder.substr(1, folder.size() - 2);
            }
            if (!isFullPath(folder)) return bad;
            command.targetFolder = folder;
            break;
        }
        const std::wstring argument = readArgument(commandLine, at);
        if (argument.size() == 2 && startsWithSwitch(argument, 0, L"/S")) {
            silent = true;
        } else if (startsWithSwitch(argument, 0, L"/LOG=") && argument.size() > 5 && command.logFile.empty()) {
            // A second /LOG=, or one without a name (5 characters), falls through to bad.
            command.logFile = argument.substr(5);
        } else {
            return bad;
        }
    }
    if (!anything) return command;
    // /LOG= or /D= without /S does not open the window; the line is bad.
    if (!silent) return bad;
    command.mode = InstallerCommand::Mode::Unattended;
    return command;
}

UninstallerCommand parseUninstallerCommand(const std::wstring& commandLine) {
    UninstallerCommand command;
    UninstallerCommand bad;
    bad.valid = false;
    std::size_t at = afterProgramName(commandLine);
    for (;;) {
        while (at < commandLine.size() && isBlank(commandLine[at])) ++at;
        if (at == commandLine.size()) break;
        const std::wstring argument = readArgument(commandLine, at);
        if (argument.size() == 2 && startsWithSwitch(argument, 0, L"/S")) {
            command.silent = true;
        } else if (argument.size() == 7 && startsWithSwitch(argument, 0, L"/FOLDER")) {
            command.removeFolder = true;
        } else if (startsWithSwitch(argument, 0, kRemoveSwitch) && command.removeAfter == 0 &&
                   readHandle(argument.substr(8), command.removeAfter)) {
            // readHandle has already stored the number. A second /REMOVE= finds removeAfter filled
            // and is bad.
            continue;
        } else {
            return bad;
        }
    }
    if (command.removeFolder && command.removeAfter == 0) return bad;
    return command;
}

std::wstring removalCopyArguments(std::uintptr_t process, bool alsoItsFolder) {
    return kRemoveSwitch + wideDecimal(process) + (alsoItsFolder ? L" /FOLDER" : L"");
}

}  // namespace gbsetup
