// The package's section markers inside values the packer writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gbsetup::packer {

// The first package marker (opening or closing, any section) found in `data`, or nullptr.
const char* packageMarkerIn(const std::uint8_t* data, std::size_t size);

}  // namespace gbsetup::packer
