#include "packer/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace gbsetup::packer {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no GBK converter");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns the number of input bytes consumed.
    std::size_t convert(const std::string& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr - buffer);
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) break;
        }
        return in.size() - inLeft;
    }

private:
    iconv_t cd_;
};

std::size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

std::string describeCharacter(const std::string& utf8, std::size_t at) {
    const std::size_t n = utf8SequenceLength(static_cast<unsigned char>(utf8[at]));
    std::string ch = utf8.substr(at, n ? n : 1);
    std::uint32_t code = n == 1 ? static_cast<unsigned char>(ch[0]) : static_cast<unsigned char>(ch[0]) & (0x7F >> n);
    for (std::size_t i = 1; i < ch.size(); ++i) code = code << 6 | (static_cast<unsigned char>(ch[i]) & 0x3F);
    char hex[16];
    std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code));
    return "\"" + ch + "\" (" + hex + ")";
}

bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = utf8SequenceLength(lead);
        if (n == 0 || i + n > text.size()) return false;
        std::uint32_t code = n == 1 ? lead : lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = code << 6 | (c & 0x3F);
        }
        static const std::uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < minimum[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

}  // namespace

bool utf8ToGbk(const std::string& utf8, std::string& gbk, std::string& error) {
    if (!isValidUtf8(utf8)) {
        error = "is not valid UTF-8";
        return false;
    }
    static thread_local Converter toGbk("GBK", "UTF-8");
    std::string out;
    const std::size_t consumed = toGbk.convert(utf8, out);
    if (consumed != utf8.size()) {
        error = "holds the character " + describeCharacter(utf8, consumed) + ", which GBK cannot hold";
        return false;
    }
    gbk = std::move(out);
    return true;
}

std::string gbkToUtf8(const std::string& gbk) {
    static thread_local Converter toUtf8("UTF-8", "GBK");
    std::string out;
    std::size_t at = 0;
    while (at < gbk.size()) {
        const std::string rest = gbk.substr(at);
        at += toUtf8.convert(rest, out);
        if (at < gbk.size()) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(gbk[at]));
            out += escaped;
            ++at;
        }
    }
    return out;
}

}  // namespace gbsetup::packer
