// zlib's crc32, answered by libdeflate's. minizip, zlib's inflate and libpng each call crc32;
// defined here, in an object the linker reads before the libraries, it keeps zlib's own
// tables and code (about 7.5 KB) out of the stub, which already links libdeflate's.
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>

extern "C" uLong ZEXPORT crc32(uLong crc, const Bytef* buf, uInt len) {
    // zlib answers a null buffer with the initial value, whatever the running one.
    if (buf == nullptr) return 0;
    return libdeflate_crc32(static_cast<std::uint32_t>(crc), buf, len);
}
