// Test support: UTF-8 literals in tests, GBK bytes in the values under test (iconv).
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace gbsetup::testing {

// Converts the whole string in one iconv call and throws if the converter cannot be opened or the
// text does not convert.
inline std::string convert(const std::string& in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    // Four bytes for each input byte is ample between GBK and UTF-8, where two bytes grow to three
    // at most, so no loop for a full buffer is needed.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // Closed before the result is checked, so the throw below does not leak the descriptor.
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("not convertible: " + in);
    out.resize(out.size() - dstLeft);
    return out;
}

inline std::string gbk(const std::string& utf8) { return convert(utf8, "GBK", "UTF-8"); }
inline std::string utf8(const std::string& gbkText) { return convert(gbkText, "UTF-8", "GBK"); }

}  // namespace gbsetup::testing
