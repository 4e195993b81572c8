// hostile_extract ARCHIVE DESTINATION: runs the installer's extraction engine (POSIX
// back-end) on one archive and prints its result code. The campaign scripts check the disk.
#include <algorithm>
#include <cstdio>
#include <string>

#include "archive/extract_engine.h"
#include "archive/extract_posix.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostile_extract ARCHIVE DESTINATION\n");
        return 2;
    }
    // The engine takes Windows paths; the POSIX back-end turns "\" back into "/".
    gbsetup::Text archive = argv[1];
    gbsetup::Text destination = argv[2];
    std::replace(archive.begin(), archive.end(), '/', '\\');
    std::replace(destination.begin(), destination.end(), '/', '\\');
    const auto reader = gbsetup::openPosixArchive(archive);
    if (!reader) {
        std::printf("-1\n");  // nothing to read at the archive's path
        return 0;
    }
    gbsetup::PosixDestinationFiles files;
    const int result = static_cast<int>(gbsetup::extractArchiveWith(*reader, files, destination, nullptr));
    std::printf("%d\n", result);
    return 0;
}
