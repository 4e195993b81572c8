/*
 * Looks up GBK characters through iconv. Each of the two public functions keeps one converter per
 * thread, opened at its first call and reused, since an iconv descriptor carries conversion state
 * that threads must not share.
 */
#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "package/little_endian.h"
#include "packer/gbk.h"

namespace gbsetup::packer {
namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // When this throws, the destructor does not run, so the invalid descriptor is never
        // closed.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no GBK converter");
    }
    ~Converter() { iconv_close(cd_); }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns the number of input bytes consumed.
    std::size_t convert(const char* in, std::size_t length, std::string& out) {
        // Returns the descriptor to its initial state, as the previous call may have stopped in
        // the middle of its input.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in);
        std::size_t inLeft = length;
        char buffer[4096];
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            // Appended before the error check, so that what was converted ahead of a failing
            // character is kept.
            out.append(buffer, outPtr - buffer);
            // E2BIG only means that the buffer is full, and the loop goes on with an empty one.
            // After other errors inLeft still counts the character that failed.
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) break;
        }
        return length - inLeft;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::size_t platformUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    static thread_local Converter toGbk("GBK", "UTF-8");
    return toGbk.convert(utf8.data(), utf8.size(), gbk);
}

bool platformGbkCharacter(const char* code, std::size_t length, char32_t& character) {
    // With the byte order named, iconv writes no byte order mark, so one character is exactly four
    // bytes.
    static thread_local Converter toUtf32("UTF-32LE", "GBK");
    std::string out;
    if (toUtf32.convert(code, length, out) != length || out.size() != 4) return false;
    character = readLe32(reinterpret_cast<const std::uint8_t*>(out.data()));
    return true;
}

}  // namespace gbsetup::packer
