// SHA-1, SHA-256, SHA-384 and SHA-512 (FIPS 180-4), streaming: the digests Authenticode
// signatures use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gbsetup::packer {

class Hash {
public:
    virtual ~Hash() = default;
    virtual void update(const void* data, std::size_t size) = 0;
    virtual std::vector<std::uint8_t> finish() = 0;
};

enum class HashKind { Md5, Sha1, Sha256, Sha384, Sha512 };

std::unique_ptr<Hash> makeHash(HashKind kind);
const char* hashName(HashKind kind);  // "sha256"

}  // namespace gbsetup::packer
