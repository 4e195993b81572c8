// Reads an archive as the installer will: its members from the central directory and
// their local headers, and whether the installer can extract it completely.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/text.h"

namespace gbsetup::packer {

struct ArchiveMember {
    std::string name;  // raw bytes, GBK for the installer
    bool folder = false;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::int64_t modified = 0;  // extended timestamp, else the MS-DOS time read as UTC
    std::size_t dataOffset = 0;
};

// False, with the reason, when the central directory or a local header cannot be read.
bool readArchiveMembers(ByteView zip, std::vector<ArchiveMember>& members, std::string& error);

// Empty when the installer extracts every member where it belongs: the first bytes pass its
// signature test, methods are stored, deflate, LZMA or solid LZMA, nothing is encrypted or ZIP64, names are
// safe, no two of them name one file on Windows, and every folder has a folder member before
// anything inside it. Else the reason (UTF-8).
std::string archiveSuitabilityProblem(ByteView zip, const std::vector<ArchiveMember>& members);

// Decodes every file member in the archive's order (a solid stream runs across members), in
// pieces, and compares each one's size and CRC with the central directory; a solid stream must
// end with its last member, and its members come in the order of their data.
bool checkArchiveData(ByteView zip, const std::vector<ArchiveMember>& members, std::string& error);

// True when some member is solid: only gbsetup and its installers read such an archive.
bool isSolidArchive(const std::vector<ArchiveMember>& members);

// The member's method as `gbsetup inspect` names it.
const char* methodName(std::uint16_t method);

}  // namespace gbsetup::packer
