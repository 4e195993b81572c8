/*
 * Starts a program with CreateProcessW, its streams tied to NUL and to the output file, and waits
 * for it without a time limit. The program's file is found first and passed separately from the
 * command line, so the system does not search for it by its own rules. Handles and the attribute
 * list have owners, so an early return releases them.
 */
#include <windows.h>

#include <filesystem>
#include <memory>

#include "package/owned_handle_win32.h"
#include "package/text_conversion_win32.h"
#include "packer/run_program.h"
#include "packer/windows_text_win32.h"

namespace gbsetup::packer {
namespace {

// The program's file: a path naming a folder from `folder`, else the first match on PATH
// (".exe" added to a name without an extension), as a shell finds it; the current folder
// is not searched first, unlike the system's own search.
bool findProgram(const std::string& name, const std::string& folder, std::wstring& program, std::string& error) {
    const std::wstring wide = widePath(name);
    wchar_t found[32768];
    DWORD n = 0;
    if (wide.find_first_of(L"\\/") != std::wstring::npos) {
        // From the folder "D:\work", "tools/sign.exe" becomes "D:\work\tools\sign.exe". An
        // absolute name is used as it is. No extension is added on this branch.
        const std::wstring path = widePath(folder) + L"\\" + wide;
        const bool absolute = std::filesystem::path(wide).is_absolute();
        n = GetFullPathNameW(absolute ? wide.c_str() : path.c_str(), 32768, found, nullptr);
        // A result of 32768 or more is the size that would have been needed, not a length. It is
        // turned into 0 here, as is a file that does not exist, so that one test below covers all
        // failures.
        if (n == 0 || n >= 32768 || GetFileAttributesW(found) == INVALID_FILE_ATTRIBUTES) n = 0;
    } else {
        std::wstring searchPath(32768, L'\0');
        const DWORD length = GetEnvironmentVariableW(L"PATH", searchPath.data(), 32768);
        // Cuts the buffer to the text's real length. An unset or overlong PATH becomes empty, and
        // then nothing is found.
        searchPath.resize(length < 32768 ? length : 0);
        n = searchPath.empty() ? 0 : SearchPathW(searchPath.c_str(), wide.c_str(), L".exe", 32768, found, nullptr);
    }
    if (n == 0 || n >= 32768) {
        error = "cannot find it" + std::string(wide.find_first_of(L"\\/") == std::wstring::npos ? " on PATH" : "");
        return false;
    }
    program.assign(found, n);
    return true;
}

HANDLE inheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
    // TRUE makes the handle inheritable, which the handle list given to CreateProcessW requires.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool runProgram(const std::vector<std::string>& arguments, const std::string& folder, const std::string& outputPath,
                int& exitCode, std::string& error) {
    std::wstring program;
    if (!findProgram(arguments[0], folder, program, error)) return false;
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = utf16Of(windowsCommandLine(arguments));
    const OwnedHandle input(inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING));
    // CREATE_NEW fails when the file exists, so no earlier output is overwritten.
    const OwnedHandle output(inheritableFile(widePath(outputPath), GENERIC_WRITE, CREATE_NEW));
    if (!input.isValid() || !output.isValid()) {
        error = systemMessage(GetLastError());
        return false;
    }
    // The child inherits these two handles and no other of the packer's.
    HANDLE inherited[] = {input.get(), output.get()};
    SIZE_T size = 0;
    // This first call is expected to fail; it only tells the size the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    const auto list = std::make_unique<unsigned char[]>(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.get());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        error = systemMessage(GetLastError());
        return false;
    }
    // Declared after `list`, so it is destroyed first, while the memory it cleans up still exists.
    const std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, void (*)(LPPROC_THREAD_ATTRIBUTE_LIST)>
        attributesOwner(attributes, DeleteProcThreadAttributeList);
    // The list keeps a pointer to `inherited` instead of a copy, so that array has to live until
    // the process has been created.
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                   nullptr, nullptr)) {
        error = systemMessage(GetLastError());
        return false;
    }
    STARTUPINFOEXW startup{};
    // The size of the extended structure, matching EXTENDED_STARTUPINFO_PRESENT below; otherwise
    // the attribute list would not be accepted.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = output.get();
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION started{};
    // Inheritance must be TRUE for the handle list to work; the list then narrows it to the two
    // files.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, widePath(folder).c_str(),
                        &startup.StartupInfo, &started)) {
        error = systemMessage(GetLastError());
        return false;
    }
    // Both handles belong to the packer and have to be closed, even though the thread's is not
    // used.
    const OwnedHandle process(started.hProcess), thread(started.hThread);
    DWORD code = 1;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process.get(), &code)) {
        error = systemMessage(GetLastError());
        return false;
    }
    exitCode = static_cast<int>(code);
    return true;
}

std::string outputText(const std::string& bytes) {
    // An empty conversion of bytes that are not empty is taken to mean that they are not UTF-8.
    if (bytes.empty() || !utf16Of(bytes).empty()) return bytes;
    // Without a console GetConsoleOutputCP gives 0, and the system's OEM code page is used.
    const UINT codePage = GetConsoleOutputCP() ? GetConsoleOutputCP() : GetOEMCP();
    std::wstring wide;
    // If this conversion fails too, the bytes are returned as they came.
    return wideFromCodePage(codePage, bytes, wide) ? utf8Of(wide.data(), wide.size()) : bytes;
}

}  // namespace gbsetup::packer
