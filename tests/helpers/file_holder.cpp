// file_holder PATH: opens PATH for writing without sharing, creates PATH.held to say so,
// and keeps the file open for a minute (tests end it sooner).
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    HANDLE held = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    const std::string marker = std::string(argv[1]) + ".held";
    HANDLE signal =
        CreateFileA(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (signal == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(signal);
    Sleep(60000);
    CloseHandle(held);
    return 0;
}
