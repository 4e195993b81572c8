/*
 * Bridges the Windows console's UTF-16 and code pages to the packer's UTF-8.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "package/owned_handle_win32.h"
#include "packer/console.h"
#include "packer/windows_text_win32.h"

namespace gbsetup::packer {
namespace {

// GetConsoleMode fails for files and pipes, so its success marks a console.
bool isConsole(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

UINT consoleCodePageBefore = 0;

void restoreConsoleCodePage() { SetConsoleOutputCP(consoleCodePageBefore); }

}  // namespace

// Ignores argv, which is in the ANSI code page, and splits the wide command line again. The result
// is empty if that fails.
std::vector<std::string> utf8Arguments(int, char**) {
    int count = 0;
    const LocalMemory<wchar_t**> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!wide.isValid()) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8Of(wide.get()[i], wcslen(wide.get()[i])));
    return arguments;
}

void prepareStandardStreams() {
    // Binary mode: "\n" stays "\n" in files and pipes, as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // With both streams redirected, the console's code page is left alone.
    if (!isConsole(stdout) && !isConsole(stderr)) return;
    // The console outlives the packer: give it back its code page.
    consoleCodePageBefore = GetConsoleOutputCP();
    if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreConsoleCodePage);
}

bool isTerminal(std::FILE* stream) { return isConsole(stream); }

std::string executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A path that does not fit is cut and n equals the buffer's size, so the buffer doubles
        // until n is smaller.
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) return utf8Of(path.data(), n);
        path.resize(path.size() * 2);
    }
}

}  // namespace gbsetup::packer
