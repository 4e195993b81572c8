// MD5 (RFC 1321), streaming.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gbsetup {

class Md5 {
public:
    Md5();
    void update(const void* data, std::size_t size);
    // Pads the message in place and resets nothing, so one object serves one message.
    std::array<std::uint8_t, 16> finish();
    // 32 lowercase hexadecimal digits.
    std::string finishHex();

private:
    void block(const std::uint8_t* p);
    std::uint32_t state_[4];
    // Bytes given to update(), including finish()'s padding.
    std::uint64_t length_ = 0;
    std::uint8_t buffer_[64];
    // Between calls, 0 to 63.
    std::size_t buffered_ = 0;
};

std::string md5Hex(const void* data, std::size_t size);

}  // namespace gbsetup
