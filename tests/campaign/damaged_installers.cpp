// damaged_installers INSTALLER COUNT SEED [SAMPLE-FOLDER SAMPLE-EVERY]
// Damages a sound installer COUNT times (one byte changed, bytes inserted or removed, or the
// file cut) at random places in its install data or its integrity section, and reads each one
// the way the stub does: the appended package, then the digest check. Every damaged installer
// must be refused with the incomplete-installer box; prints the tally per kind of damage and place. With a
// sample folder, every SAMPLE-EVERY-th damaged installer is written there as <n>.exe with its
// computed digest in <n>.digest, for a run of the real stub.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "package/package.h"
#include "package/package_format.h"
#include "package/pe_payload.h"

namespace {

using gbsetup::ByteBuffer;
using gbsetup::ByteView;

struct Span {
    std::size_t begin, end;
};

// The section from its opening marker to the end of its first closing marker, as file offsets.
bool findSection(const ByteBuffer& file, std::size_t from, const gbsetup::SectionMarkers& markers, Span& span) {
    const auto* open = reinterpret_cast<const std::uint8_t*>(markers.open);
    const auto* close = reinterpret_cast<const std::uint8_t*>(markers.close);
    const auto openAt = std::search(file.begin() + from, file.end(), open, open + std::strlen(markers.open));
    if (openAt == file.end()) return false;
    const auto closeAt = std::search(openAt, file.end(), close, close + std::strlen(markers.close));
    if (closeAt == file.end()) return false;
    span = {static_cast<std::size_t>(openAt - file.begin()),
            static_cast<std::size_t>(closeAt - file.begin()) + std::strlen(markers.close)};
    return true;
}

enum class Damage { Change, Insert, Remove, Truncate };
const char* const kDamageNames[] = {"byte changed", "bytes inserted", "bytes removed", "truncated"};

ByteBuffer damage(const ByteBuffer& sound, Damage kind, std::size_t at, std::mt19937_64& random) {
    ByteBuffer file = sound;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(1, 16);
    switch (kind) {
        case Damage::Change:
            file[at] = static_cast<std::uint8_t>(file[at] ^ std::uniform_int_distribution<int>(1, 255)(random));
            break;
        case Damage::Insert: {
            ByteBuffer extra(length(random));
            for (auto& b : extra) b = static_cast<std::uint8_t>(byte(random));
            file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
            break;
        }
        case Damage::Remove: {
            const std::size_t count = std::min(length(random), file.size() - at);
            file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                       file.begin() + static_cast<std::ptrdiff_t>(at + count));
            break;
        }
        case Damage::Truncate: file.resize(at); break;
    }
    return file;
}

struct Tally {
    unsigned tried = 0, incomplete = 0, damaged = 0, accepted = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: damaged_installers INSTALLER COUNT SEED [SAMPLE-FOLDER SAMPLE-EVERY]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const ByteBuffer sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const unsigned count = static_cast<unsigned>(std::stoul(argv[2]));
    std::mt19937_64 random(std::stoull(argv[3]));
    const std::string sampleFolder = argc == 6 ? argv[4] : "";
    const unsigned sampleEvery = argc == 6 ? static_cast<unsigned>(std::stoul(argv[5])) : 0;

    const ByteView package = gbsetup::appendedPackage(sound);
    if (package.empty() || gbsetup::readPackage(package).verdict != gbsetup::PackageVerdict::Accepted) {
        std::fprintf(stderr, "%s is not a sound installer\n", argv[1]);
        return 2;
    }
    const std::size_t packageStart = static_cast<std::size_t>(package.data() - sound.data());
    Span regions[2];
    if (!findSection(sound, packageStart, gbsetup::kInstallDataMarkers, regions[0]) ||
        !findSection(sound, regions[0].end, gbsetup::kIntegrityMarkers, regions[1])) {
        std::fprintf(stderr, "%s: sections not found\n", argv[1]);
        return 2;
    }
    const char* const regionNames[] = {"install data", "integrity section"};

    std::map<std::pair<int, int>, Tally> tallies;
    Tally total;
    for (unsigned n = 0; n < count; ++n) {
        const int region = static_cast<int>(random() % 2);
        const auto kind = static_cast<Damage>(random() % 4);
        const Span span = regions[region];
        // Bytes inserted in front of an opening marker would stand between sections, not in one.
        const std::size_t first = kind == Damage::Insert ? span.begin + 1 : span.begin;
        const std::size_t at = std::uniform_int_distribution<std::size_t>(first, span.end - 1)(random);
        const ByteBuffer file = damage(sound, kind, at, random);
        const gbsetup::PackageReading reading = gbsetup::readPackage(gbsetup::appendedPackage(file));

        Tally& tally = tallies[{static_cast<int>(kind), region}];
        for (Tally* t : {&tally, &total}) {
            ++t->tried;
            if (reading.verdict == gbsetup::PackageVerdict::Incomplete) ++t->incomplete;
            if (reading.verdict == gbsetup::PackageVerdict::Damaged) ++t->damaged;
            if (reading.verdict == gbsetup::PackageVerdict::Accepted) ++t->accepted;
        }
        if (reading.verdict != gbsetup::PackageVerdict::Incomplete) {
            std::printf("NOT REFUSED AS INCOMPLETE: #%u, %s at offset %zu of the %s\n", n,
                        kDamageNames[static_cast<int>(kind)], at, regionNames[region]);
        }
        if (sampleEvery && n % sampleEvery == 0) {
            const std::string stem = sampleFolder + "/" + std::to_string(n);
            std::ofstream(stem + ".exe", std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            std::ofstream(stem + ".digest") << reading.computedDigest;
        }
    }
    std::printf("%-16s %-18s %7s %10s %10s %9s\n", "damage", "place", "tried", "incomplete", "damaged", "accepted");
    for (const auto& [key, t] : tallies) {
        std::printf("%-16s %-18s %7u %10u %10u %9u\n", kDamageNames[key.first], regionNames[key.second], t.tried,
                    t.incomplete, t.damaged, t.accepted);
    }
    std::printf("damaged installers: %u tried, %u refused as incomplete, %u as damaged, %u accepted\n", total.tried,
                total.incomplete, total.damaged, total.accepted);
    return total.incomplete == total.tried ? 0 : 1;
}
