#include "packer/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace gbsetup::packer {

bool readFileBytes(const std::string& path, ByteBuffer& bytes, std::string& error) {
    FileFacts facts;
    std::string unused;
    if (readFileFacts(path, true, facts, unused) && facts.kind != FileKind::File) {
        error = path + ": is not a file";
        return false;
    }
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary | std::ios::ate);
    if (!in) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0) {
        error = path + ": cannot read";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = path + ": cannot read the whole file";
        return false;
    }
    return true;
}

}  // namespace gbsetup::packer
