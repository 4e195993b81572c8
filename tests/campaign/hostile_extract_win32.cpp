// hostile_extract_win32 ARCHIVE DESTINATION: the installer's Win32 extraction on one archive;
// prints the result code. Built in the x86_64 tree; tests/campaign/hostile_archives.sh runs it.
#include <cstdio>

#include "install/extract_win32.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_extract_win32 ARCHIVE DESTINATION\n");
        return 2;
    }
    std::printf("%d\n", gbsetup::extractArchive(argv[1], argv[2], nullptr));
    return 0;
}
