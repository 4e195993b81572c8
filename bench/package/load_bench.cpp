// load_bench INSTALLER [ROUNDS]: maps an installer and reads its package the way the stub
// does (find the package, check the digest, read the twelve fields), and prints the best
// time of the rounds.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "package/package.h"
#include "package/pe_payload.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_bench INSTALLER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = 1e9;
    gbsetup::PackageVerdict verdict = gbsetup::PackageVerdict::Incomplete;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(argv[1], O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) return 1;
        void* map = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) return 1;
        const gbsetup::ByteView file(static_cast<const std::uint8_t*>(map), static_cast<std::size_t>(st.st_size));
        verdict = gbsetup::readPackage(gbsetup::appendedPackage(file)).verdict;
        munmap(map, st.st_size);
        close(fd);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best) best = s;
    }
    std::printf("%.4f %s\n", best, verdict == gbsetup::PackageVerdict::Accepted ? "accepted" : "refused");
    return verdict == gbsetup::PackageVerdict::Accepted ? 0 : 1;
}
