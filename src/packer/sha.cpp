/*
 * Computes MD5, SHA-1 and SHA-2 digests behind one streaming interface. makeHash picks the start
 * state, the block function and the output length; ShaStream collects input into whole blocks and
 * passes each to the block function, which updates the state. Data may arrive in pieces of any
 * size. A hash object is good for one digest: finish() pads through update() and does not reset
 * the state, so another message needs a new object.
 */
#include "packer/sha.h"

#include <array>
#include <cstring>

#include "package/md5.h"

namespace gbsetup::packer {
namespace {

template <class Word>
Word rotateRight(Word v, int n) {
    // `n` must lie between 1 and the word's width minus 1, since a shift by the full width is
    // undefined. A left rotation is written as the rest of the width: 31 turns a 32-bit word left
    // by 1.
    return static_cast<Word>((v >> n) | (v << (sizeof(Word) * 8 - n)));
}

// The padding and length coding the SHA family shares: blocks of 64 bytes with a 64-bit length
// for 32-bit words, of 128 bytes with a 128-bit length for 64-bit words; words big-endian.
template <class Word, std::size_t StateWords, std::size_t OutputBytes, class Compress>
class ShaStream : public Hash {
public:
    // A block is 16 words: 64 bytes for 32-bit words and 128 for 64-bit ones.
    static constexpr std::size_t kBlock = sizeof(Word) * 16;

    ShaStream(const std::array<Word, StateWords>& initial, Compress compress) : state_(initial), compress_(compress) {}

    // Between calls `buffered_` is below kBlock, because a full block is compressed at once;
    // finish() relies on this. A size of zero changes nothing.
    void update(const void* data, std::size_t size) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        length_ += size;
        while (size > 0) {
            // With 60 bytes waiting in a 64-byte block and 10 arriving, 4 complete the block,
            // which is compressed, and the other 6 wait in the emptied buffer.
            const std::size_t take = std::min(size, kBlock - buffered_);
            std::memcpy(buffer_ + buffered_, p, take);
            buffered_ += take;
            p += take;
            size -= take;
            if (buffered_ == kBlock) {
                compress_(state_, buffer_);
                buffered_ = 0;
            }
        }
    }

    std::vector<std::uint8_t> finish() override {
        // Taken before the padding goes through update(), which would count it as part of the
        // message. The unit is bits, hence the factor of 8.
        const std::uint64_t bits = length_ * 8;
        const std::size_t lengthBytes = sizeof(Word) * 2;
        // The first byte is 0x80 and the rest are zero. Two blocks are enough, as padding and
        // length together never pass one block plus the length field.
        std::uint8_t pad[kBlock * 2] = {0x80};
        const std::size_t room = kBlock - lengthBytes;
        // Fills up to where the length field starts. In 64-byte blocks `room` is 56: a message of
        // 3 bytes gets 53 bytes of padding and 8 of length, 64 in all. With 56 bytes waiting the
        // length no longer fits, so 64 bytes of padding and the length fill a second block, 128 in
        // all. The result is at least 1, which leaves space for the 0x80.
        const std::size_t padding = buffered_ < room ? room - buffered_ : kBlock + room - buffered_;
        // Writes the length big-endian, from the field's last byte backwards. In the 16-byte field
        // of the 64-bit variants the upper 8 bytes stay zero.
        for (std::size_t i = 0; i < 8; ++i)
            pad[padding + lengthBytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
        // The total now ends on a block boundary, so this call compresses the last block and
        // leaves nothing waiting.
        update(pad, padding + lengthBytes);
        std::vector<std::uint8_t> out;
        // Takes the state's bytes from the highest of each word down. In 32-bit words byte 5 is in
        // word 1, shifted right by 16. OutputBytes may be less than the state holds: SHA-384 gives
        // 48 of its 64 bytes.
        for (std::size_t i = 0; i < OutputBytes; ++i)
            out.push_back(
                static_cast<std::uint8_t>(state_[i / sizeof(Word)] >> (8 * (sizeof(Word) - 1 - i % sizeof(Word)))));
        return out;
    }

private:
    std::array<Word, StateWords> state_;
    Compress compress_;
    std::uint8_t buffer_[kBlock];
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

template <class Word>
Word bigEndian(const std::uint8_t* p) {
    Word v = 0;
    // Built by shifts, so the result does not depend on the machine's byte order: 01 02 03 04
    // becomes 0x01020304.
    for (std::size_t i = 0; i < sizeof(Word); ++i) v = static_cast<Word>(v << 8 | p[i]);
    return v;
}

// Mixes one 64-byte block into the SHA-1 state. All sums wrap at 32 bits, which the algorithm
// requires, so the words have to stay unsigned.
void sha1Block(std::array<std::uint32_t, 5>& h, const std::uint8_t* block) {
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = bigEndian<std::uint32_t>(block + 4 * i);
    // Each further word comes from four earlier ones, turned left by 1. That turn is what sets
    // SHA-1 apart from its predecessor SHA-0.
    for (int i = 16; i < 80; ++i) w[i] = rotateRight(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 31);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        // The mixing function and the constant change every 20 rounds. The first picks the bit of
        // c where b is set and that of d elsewhere; the third takes the majority of b, c and d.
        if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
        else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else f = b ^ c ^ d, k = 0xCA62C1D6;
        // Right by 27 is left by 5, and the right by 2 below is left by 30. `t` is computed before
        // the values move along, since it needs the old `a` and `e`.
        const std::uint32_t t = rotateRight(a, 27) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotateRight(b, 2);
        b = a;
        a = t;
    }
    // Adding to the earlier state, instead of replacing it, chains this block to those before it.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

// One constant for each round of sha256Block, used by index, so their order counts as much as
// their values.
constexpr std::uint32_t kSha256Constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Extends the block's 16 words to 64, then runs 64 rounds on a copy of the state. The last term of
// s0 and s1 in the word extension is a plain shift, not a rotation.
void sha256Block(std::array<std::uint32_t, 8>& h, const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = bigEndian<std::uint32_t>(block + 4 * i);
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // v[0] to v[7] are the working values usually called a to h; `h` itself must stay unchanged
    // until the final addition.
    std::array<std::uint32_t, 8> v = h;
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotateRight(v[4], 6) ^ rotateRight(v[4], 11) ^ rotateRight(v[4], 25);
        // Both sums have to be taken before the values move, as they use the old v[0] to v[7].
        const std::uint32_t t1 = v[7] + s1 + ((v[4] & v[5]) ^ (~v[4] & v[6])) + kSha256Constants[i] + w[i];
        const std::uint32_t s0 = rotateRight(v[0], 2) ^ rotateRight(v[0], 13) ^ rotateRight(v[0], 22);
        const std::uint32_t t2 = s0 + ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
        // Runs from the top down so that each value is copied before it is overwritten. Afterwards
        // v[4] holds the old v[3], to which t1 is added, and v[0] is free for the new sum.
        for (int j = 7; j > 0; --j) v[j] = v[j - 1];
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
}

// As above for sha512Block, with 80 rounds and 64-bit words.
constexpr std::uint64_t kSha512Constants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// Built like sha256Block, but with 64-bit words, 80 rounds and rotation amounts of its own; the
// two sets must not be mixed. It serves SHA-384 and SHA-512 alike, which differ in their start
// state and in how much of the result is given out.
void sha512Block(std::array<std::uint64_t, 8>& h, const std::uint8_t* block) {
    std::uint64_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = bigEndian<std::uint64_t>(block + 8 * i);
    for (int i = 16; i < 80; ++i) {
        const std::uint64_t s0 = rotateRight(w[i - 15], 1) ^ rotateRight(w[i - 15], 8) ^ (w[i - 15] >> 7);
        const std::uint64_t s1 = rotateRight(w[i - 2], 19) ^ rotateRight(w[i - 2], 61) ^ (w[i - 2] >> 6);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint64_t, 8> v = h;
    for (int i = 0; i < 80; ++i) {
        const std::uint64_t s1 = rotateRight(v[4], 14) ^ rotateRight(v[4], 18) ^ rotateRight(v[4], 41);
        const std::uint64_t t1 = v[7] + s1 + ((v[4] & v[5]) ^ (~v[4] & v[6])) + kSha512Constants[i] + w[i];
        const std::uint64_t s0 = rotateRight(v[0], 28) ^ rotateRight(v[0], 34) ^ rotateRight(v[0], 39);
        const std::uint64_t t2 = s0 + ((v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]));
        for (int j = 7; j > 0; --j) v[j] = v[j - 1];
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
}

// Lets the type of the block function be deduced, so that callers name only the word type and the
// two sizes.
template <class Word, std::size_t StateWords, std::size_t OutputBytes, class Compress>
std::unique_ptr<Hash> makeSha(const std::array<Word, StateWords>& initial, Compress compress) {
    return std::make_unique<ShaStream<Word, StateWords, OutputBytes, Compress>>(initial, compress);
}

// Fits the package's own MD5 to the Hash interface, turning its fixed array of 16 bytes into the
// vector that callers expect.
class Md5Hash : public Hash {
public:
    void update(const void* data, std::size_t size) override { md5_.update(data, size); }
    std::vector<std::uint8_t> finish() override {
        const std::array<std::uint8_t, 16> digest = md5_.finish();
        return std::vector<std::uint8_t>(digest.begin(), digest.end());
    }

private:
    Md5 md5_;
};

}  // namespace

// Each call gives a fresh object in its start state, owned by the caller. A value outside the
// enumeration gives a null pointer.
std::unique_ptr<Hash> makeHash(HashKind kind) {
    switch (kind) {
        case HashKind::Md5: return std::make_unique<Md5Hash>();
        case HashKind::Sha1:
            return makeSha<std::uint32_t, 5, 20>({0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0},
                                                 sha1Block);
        case HashKind::Sha256:
            return makeSha<std::uint32_t, 8, 32>(
                {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19},
                sha256Block);
        // Uses the 64-bit block function with a start state of its own, so its digest is not just
        // the first 48 bytes of a SHA-512 digest.
        case HashKind::Sha384:
            return makeSha<std::uint64_t, 8, 48>(
                {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939, 0x67332667ffc00b31,
                 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4},
                sha512Block);
        case HashKind::Sha512:
            return makeSha<std::uint64_t, 8, 64>(
                {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1, 0x510e527fade682d1,
                 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179},
                sha512Block);
    }
    return nullptr;
}

// The returned names are string literals, so the pointer stays valid and must not be freed. A
// value outside the enumeration gives an empty string, not null.
const char* hashName(HashKind kind) {
    switch (kind) {
        case HashKind::Md5: return "md5";
        case HashKind::Sha1: return "sha1";
        case HashKind::Sha256: return "sha256";
        case HashKind::Sha384: return "sha384";
        case HashKind::Sha512: return "sha512";
    }
    return "";
}

}  // namespace gbsetup::packer
