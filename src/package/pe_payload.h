// Where an installer keeps its package: appended to the stub's PE image, after the raw
// data of its last section, and ending where the Authenticode certificate table starts
// when the file has been signed after packing.
#pragma once

#include <cstdint>

#include "package/byte_windows.h"
#include "package/text.h"

namespace gbsetup {

struct PeLayout {
    std::size_t imageEnd = 0;          // end of the last section's raw data
    std::size_t certificateStart = 0;  // file offset of the certificate table; 0 if unsigned
    std::size_t certificateSize = 0;
    std::size_t securityEntryAt = 0;  // file offset of the security directory's entry; 0 if none
    std::size_t checksumAt = 0;       // file offset of the optional header's checksum
    std::size_t sectionTableAt = 0;
    std::uint32_t sectionCount = 0;
    std::uint32_t resourceDirectory = 0;  // the resource directory's virtual address; 0 if none
};

// False when `file` is not a well-formed PE image.
bool readPeLayout(ByteView file, PeLayout& layout);
bool readPeLayout(ByteWindows& file, PeLayout& layout);

// Where the appended package lies in the file; false when the file is no PE image.
bool findAppendedPackage(ByteWindows& file, std::size_t& offset, std::size_t& size);

// The appended package; empty when the file is no PE image or carries nothing.
ByteView appendedPackage(ByteView file);

// The PE image of `file` with `appended` in place of what it carried, and unsigned: the
// signature is left out and its directory entry zeroed, since it would no longer match.
// False when `file` is no PE image.
bool replaceAppended(ByteWindows& file, ByteView appended, ByteBuffer& out);

// The bytes [offset, offset + size) of a file.
struct FileRange {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// Where the data of the RT_RCDATA resource `name` (ASCII, compared as the loader compares
// resource names) lies in the file, in its first language. False when the image has no such
// resource or its resource tree leads outside the sections' data.
bool findRcdataResource(ByteWindows& file, const PeLayout& layout, const char* name, FileRange& data);

}  // namespace gbsetup
