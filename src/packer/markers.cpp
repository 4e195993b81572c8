/*
 * Searches a block of bytes for the package's own markers, so that a caller can refuse data in
 * which one occurs. The marker list is gathered on the first call and shared by later ones.
 */
#include "packer/markers.h"

#include <cstring>
#include <vector>

#include "package/package_format.h"

namespace gbsetup::packer {

const char* packageMarkerIn(const std::uint8_t* data, std::size_t size) {
    struct Marker {
        const char* text;
        std::size_t length;
    };
    static const std::vector<Marker> markers = [] {
        std::vector<Marker> all;
        auto add = [&](const char* m) { all.push_back({m, std::strlen(m)}); };
        for (const SectionMarkers& m : {kInstallDataMarkers, kIntegrityMarkers}) {
            add(m.open);
            add(m.close);
        }
        for (const FieldFormat& f : kFieldFormats) {
            add(f.open);
            add(f.close);
        }
        return all;
    }();
    // Every marker is "<" followed by "/" or a GBK lead byte, which rules out most "<" at once.
    const std::uint8_t* end = data + size;
    for (const std::uint8_t* p = data; p < end && (p = static_cast<const std::uint8_t*>(std::memchr(p, '<', end - p)));
         ++p) {
        // The size test comes first, so a "<" in the last byte never leads to a read of p[1] past
        // the end.
        if (end - p < 2 || (p[1] != '/' && p[1] < 0x81)) continue;
        for (const Marker& m : markers) {
            // A marker cut short by the end of the data does not match, and memcmp stays inside
            // the buffer.
            if (static_cast<std::size_t>(end - p) >= m.length && std::memcmp(p, m.text, m.length) == 0) return m.text;
        }
    }
    return nullptr;
}

}  // namespace gbsetup::packer
