#include "packer/markers.h"

#include <cstring>
#include <vector>

#include "package/package_format.h"

namespace gbsetup::packer {

const char* packageMarkerIn(const std::uint8_t* data, std::size_t size) {
    static const std::vector<const char*> markers = [] {
        std::vector<const char*> all = {kInstallDataMarkers.open, kInstallDataMarkers.close, kIntegrityMarkers.open,
                                        kIntegrityMarkers.close};
        for (const FieldFormat& f : kFieldFormats) {
            all.push_back(f.open);
            all.push_back(f.close);
        }
        return all;
    }();
    // Every marker starts with "<".
    const std::uint8_t* end = data + size;
    for (const std::uint8_t* p = data; p < end && (p = static_cast<const std::uint8_t*>(std::memchr(p, '<', end - p)));
         ++p) {
        for (const char* m : markers) {
            const std::size_t n = std::strlen(m);
            if (static_cast<std::size_t>(end - p) >= n && std::memcmp(p, m, n) == 0) return m;
        }
    }
    return nullptr;
}

}  // namespace gbsetup::packer
