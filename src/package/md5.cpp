/*
 * Computes MD5 digests of data that arrives in pieces of any size. update() cuts the input into
 * 64-byte blocks and keeps an unfinished one in buffer_, block() mixes each full block into
 * state_, and finish() pads the message through update() and writes state_ out as bytes. The
 * digest depends on the joined bytes alone, not on how they were split between calls. finishHex()
 * and md5Hex() are built on the same path.
 */
#include "package/md5.h"

#include <cstring>

#include "package/little_endian.h"

namespace gbsetup {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// c must be 1 to 31: with 0 the right shift would be by 32, which is undefined for a 32-bit value.
// The steps use 4 to 23.
inline std::uint32_t rotl(std::uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

// The 64 steps written out: a loop with a switch per step runs at a third of the speed.
// Each step is ordered so that as little as possible waits for b, the previous step's result:
// the message word and the constant come first, and so do the parts of f without b. In G the
// two halves have no bit in common, so adding them is or-ing them.
#define GBSETUP_MD5_F(a, b, c, d, x, k, s) \
    a += (x) + (k);                        \
    a += (d) ^ ((b) & ((c) ^ (d)));        \
    a = rotl(a, s) + (b);
// Picks the bit of b where d has a 1 and the bit of c where d has a 0.
#define GBSETUP_MD5_G(a, b, c, d, x, k, s) \
    a += (x) + (k);                        \
    a += (c) & ~(d);                       \
    a += (b) & (d);                        \
    a = rotl(a, s) + (b);
#define GBSETUP_MD5_H(a, b, c, d, x, k, s) \
    a += (x) + (k);                        \
    a += (b) ^ ((c) ^ (d));                \
    a = rotl(a, s) + (b);
#define GBSETUP_MD5_I(a, b, c, d, x, k, s) \
    a += (x) + (k);                        \
    a += (c) ^ ((b) | ~(d));               \
    a = rotl(a, s) + (b);

// Needs 64 readable bytes at p, with no alignment. The steps do not move values between the
// variables; the macro arguments rotate instead, so the variable written goes a, d, c, b and,
// after 64 steps, each name again matches its place in state_.
void Md5::block(const std::uint8_t* p) {
    std::uint32_t m[16];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Assembled byte by byte, the words were gathered with vector shuffles: a third slower.
    std::memcpy(m, p, sizeof m);
#else
    // Compilers that do not define __BYTE_ORDER__ come here too, and get the same words on any
    // machine.
    for (int i = 0; i < 16; ++i) m[i] = readLe32(p + 4 * i);
#endif
    // Working copies, because the old state_ is still needed for the additions at the end.
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    // Four rounds of 16 steps, each round using every word once. The first takes the words in
    // order; the others start at word 1, 5 and 0 and go on by 5, 3 and 7, modulo 16.
    GBSETUP_MD5_F(a, b, c, d, m[0], kSine[0], 7)
    GBSETUP_MD5_F(d, a, b, c, m[1], kSine[1], 12)
    GBSETUP_MD5_F(c, d, a, b, m[2], kSine[2], 17)
    GBSETUP_MD5_F(b, c, d, a, m[3], kSine[3], 22)
    GBSETUP_MD5_F(a, b, c, d, m[4], kSine[4], 7)
    GBSETUP_MD5_F(d, a, b, c, m[5], kSine[5], 12)
    GBSETUP_MD5_F(c, d, a, b, m[6], kSine[6], 17)
    GBSETUP_MD5_F(b, c, d, a, m[7], kSine[7], 22)
    GBSETUP_MD5_F(a, b, c, d, m[8], kSine[8], 7)
    GBSETUP_MD5_F(d, a, b, c, m[9], kSine[9], 12)
    GBSETUP_MD5_F(c, d, a, b, m[10], kSine[10], 17)
    GBSETUP_MD5_F(b, c, d, a, m[11], kSine[11], 22)
    GBSETUP_MD5_F(a, b, c, d, m[12], kSine[12], 7)
    GBSETUP_MD5_F(d, a, b, c, m[13], kSine[13], 12)
    GBSETUP_MD5_F(c, d, a, b, m[14], kSine[14], 17)
    GBSETUP_MD5_F(b, c, d, a, m[15], kSine[15], 22)
    GBSETUP_MD5_G(a, b, c, d, m[1], kSine[16], 5)
    GBSETUP_MD5_G(d, a, b, c, m[6], kSine[17], 9)
    GBSETUP_MD5_G(c, d, a, b, m[11], kSine[18], 14)
    GBSETUP_MD5_G(b, c, d, a, m[0], kSine[19], 20)
    GBSETUP_MD5_G(a, b, c, d, m[5], kSine[20], 5)
    GBSETUP_MD5_G(d, a, b, c, m[10], kSine[21], 9)
    GBSETUP_MD5_G(c, d, a, b, m[15], kSine[22], 14)
    GBSETUP_MD5_G(b, c, d, a, m[4], kSine[23], 20)
    GBSETUP_MD5_G(a, b, c, d, m[9], kSine[24], 5)
    GBSETUP_MD5_G(d, a, b, c, m[14], kSine[25], 9)
    GBSETUP_MD5_G(c, d, a, b, m[3], kSine[26], 14)
    GBSETUP_MD5_G(b, c, d, a, m[8], kSine[27], 20)
    GBSETUP_MD5_G(a, b, c, d, m[13], kSine[28], 5)
    GBSETUP_MD5_G(d, a, b, c, m[2], kSine[29], 9)
    GBSETUP_MD5_G(c, d, a, b, m[7], kSine[30], 14)
    GBSETUP_MD5_G(b, c, d, a, m[12], kSine[31], 20)
    GBSETUP_MD5_H(a, b, c, d, m[5], kSine[32], 4)
    GBSETUP_MD5_H(d, a, b, c, m[8], kSine[33], 11)
    GBSETUP_MD5_H(c, d, a, b, m[11], kSine[34], 16)
    GBSETUP_MD5_H(b, c, d, a, m[14], kSine[35], 23)
    GBSETUP_MD5_H(a, b, c, d, m[1], kSine[36], 4)
    GBSETUP_MD5_H(d, a, b, c, m[4], kSine[37], 11)
    GBSETUP_MD5_H(c, d, a, b, m[7], kSine[38], 16)
    GBSETUP_MD5_H(b, c, d, a, m[10], kSine[39], 23)
    GBSETUP_MD5_H(a, b, c, d, m[13], kSine[40], 4)
    GBSETUP_MD5_H(d, a, b, c, m[0], kSine[41], 11)
    GBSETUP_MD5_H(c, d, a, b, m[3], kSine[42], 16)
    GBSETUP_MD5_H(b, c, d, a, m[6], kSine[43], 23)
    GBSETUP_MD5_H(a, b, c, d, m[9], kSine[44], 4)
    GBSETUP_MD5_H(d, a, b, c, m[12], kSine[45], 11)
    GBSETUP_MD5_H(c, d, a, b, m[15], kSine[46], 16)
    GBSETUP_MD5_H(b, c, d, a, m[2], kSine[47], 23)
    GBSETUP_MD5_I(a, b, c, d, m[0], kSine[48], 6)
    GBSETUP_MD5_I(d, a, b, c, m[7], kSine[49], 10)
    GBSETUP_MD5_I(c, d, a, b, m[14], kSine[50], 15)
    GBSETUP_MD5_I(b, c, d, a, m[5], kSine[51], 21)
    GBSETUP_MD5_I(a, b, c, d, m[12], kSine[52], 6)
    GBSETUP_MD5_I(d, a, b, c, m[3], kSine[53], 10)
    GBSETUP_MD5_I(c, d, a, b, m[10], kSine[54], 15)
    GBSETUP_MD5_I(b, c, d, a, m[1], kSine[55], 21)
    GBSETUP_MD5_I(a, b, c, d, m[8], kSine[56], 6)
    GBSETUP_MD5_I(d, a, b, c, m[15], kSine[57], 10)
    GBSETUP_MD5_I(c, d, a, b, m[6], kSine[58], 15)
    GBSETUP_MD5_I(b, c, d, a, m[13], kSine[59], 21)
    GBSETUP_MD5_I(a, b, c, d, m[4], kSine[60], 6)
    GBSETUP_MD5_I(d, a, b, c, m[11], kSine[61], 10)
    GBSETUP_MD5_I(c, d, a, b, m[2], kSine[62], 15)
    GBSETUP_MD5_I(b, c, d, a, m[9], kSine[63], 21)
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}
#undef GBSETUP_MD5_F
#undef GBSETUP_MD5_G
#undef GBSETUP_MD5_H
#undef GBSETUP_MD5_I

void Md5::update(const void* data, std::size_t size) {
    // Also keeps a null pointer with size 0 away from memcpy.
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    length_ += size;
    // An unfinished block must be filled first, to keep the bytes in order. With 60 bytes buffered
    // and 10 given, 4 complete the block and the other 6 end up at the start of buffer_.
    if (buffered_ > 0) {
        const std::size_t take = std::min<std::size_t>(64 - buffered_, size);
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        // Going on here would let the final memcpy set buffered_ to 0 and lose the bytes gathered.
        if (buffered_ < 64) return;
        block(buffer_);
        buffered_ = 0;
    }
    // Whole blocks are hashed straight from the caller's memory; 0 to 63 bytes remain for buffer_.
    for (; size >= 64; p += 64, size -= 64) block(p);
    std::memcpy(buffer_, p, size);
    buffered_ = size;
}

std::array<std::uint8_t, 16> Md5::finish() {
    // Taken before the padding, which update() adds to length_ as well.
    const std::uint64_t bits = length_ * 8;
    static const std::uint8_t pad[64] = {0x80};
    // 0x80 and then zeros, until 8 bytes of a block are left for the length. With 3 bytes buffered
    // this adds 53; with 60 it adds 60, running into a second block; with 56 it adds all 64.
    update(pad, buffered_ < 56 ? 56 - buffered_ : 120 - buffered_);
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    // These 8 bytes fill the last block exactly, so update() hashes it before state_ is read
    // below.
    update(lengthBytes, 8);
    std::array<std::uint8_t, 16> out;
    // Each word goes out lowest byte first: out[5] is bits 8 to 15 of state_[1].
    for (int i = 0; i < 16; ++i) out[i] = static_cast<std::uint8_t>(state_[i / 4] >> (8 * (i % 4)));
    return out;
}

std::string Md5::finishHex() {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : finish()) {
        // High half first, so 0x3c becomes "3c".
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Size 0 is valid, even with null data, and gives the digest of the empty message.
std::string md5Hex(const void* data, std::size_t size) {
    Md5 md5;
    md5.update(data, size);
    return md5.finishHex();
}

}  // namespace gbsetup
