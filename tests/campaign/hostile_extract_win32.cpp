// hostile_extract_win32 ARCHIVE DESTINATION: the installer's Win32 extraction on one archive;
// prints the result code. Built in the x86_64 tree; tests/campaign/hostile_archives.sh runs it.
#include <windows.h>

#include <cstdio>

#include "install/ansi_paths_win32.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_extract_win32 ARCHIVE DESTINATION\n");
        return 2;
    }
    gbsetup::Win32ArchiveReader archive(
        CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (archive.handle() == INVALID_HANDLE_VALUE) {
        std::printf("-1\n");  // nothing to read at the archive's path
        return 0;
    }
    std::printf("%d\n", static_cast<int>(gbsetup::extractArchive(archive, argv[2], nullptr)));
    return 0;
}
