// Shared by the packer tests: scratch folders, files, a minimal PE stub and command runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "packer/commands.h"

namespace packer_test {
namespace fs = std::filesystem;

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "packer-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / fs::u8path(name); }

private:
    fs::path path_;
};

// The smallest PE32 image the readers accept: headers and one 512-byte code section.
inline std::string minimalPe() {
    std::string f(0x400, '\0');
    auto put16 = [&](std::size_t at, std::uint32_t v) { f[at] = char(v); f[at + 1] = char(v >> 8); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    f[0] = 'M'; f[1] = 'Z';
    put32(0x3c, 0x40);
    f.replace(0x40, 4, std::string("PE\0\0", 4));
    const std::size_t coff = 0x44, opt = coff + 20;
    put16(coff, 0x14c);         // i386
    put16(coff + 2, 1);         // one section
    put16(coff + 16, 0xE0);     // optional header size
    put16(coff + 18, 0x0102);   // executable, 32-bit
    put16(opt, 0x10b);          // PE32
    put32(opt + 4, 0x200);      // size of code
    put32(opt + 16, 0x1000);    // entry point
    put32(opt + 20, 0x1000);    // base of code
    put32(opt + 28, 0x400000);  // image base
    put32(opt + 32, 0x1000);    // section alignment
    put32(opt + 36, 0x200);     // file alignment
    put16(opt + 40, 4);         // OS version
    put16(opt + 48, 4);         // subsystem version
    put32(opt + 56, 0x2000);    // size of image
    put32(opt + 60, 0x200);     // size of headers
    put16(opt + 68, 2);         // GUI
    put32(opt + 72, 0x100000); put32(opt + 76, 0x1000); put32(opt + 80, 0x100000); put32(opt + 84, 0x1000);
    put32(opt + 92, 16);        // data directories
    const std::size_t section = opt + 0xE0;
    f.replace(section, 5, ".text");
    put32(section + 8, 0x200);
    put32(section + 12, 0x1000);
    put32(section + 16, 0x200);
    put32(section + 20, 0x200);
    put32(section + 36, 0x60000020);
    f[0x200] = '\xC3';  // ret
    return f;
}

// minimalPe() with a resource section after its code: one icon group (id 1) that lists one
// 16 × 16 icon image (id 1), both in the language 0x409.
inline std::string peWithIconGroup() {
    std::string f = minimalPe() + std::string(0x200, '\0');
    auto put16 = [&](std::size_t at, std::uint32_t v) { f[at] = char(v); f[at + 1] = char(v >> 8); };
    auto put32 = [&](std::size_t at, std::uint32_t v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
    const std::size_t coff = 0x44, opt = coff + 20, section = opt + 0xE0 + 40;
    put16(coff + 2, 2);          // two sections
    put32(opt + 56, 0x3000);     // size of image
    put32(opt + 96 + 2 * 8, 0x2000);  // the resource directory
    put32(opt + 96 + 2 * 8 + 4, 0xDC);
    f.replace(section, 5, ".rsrc");
    put32(section + 8, 0xDC);
    put32(section + 12, 0x2000);
    put32(section + 16, 0x200);
    put32(section + 20, 0x400);
    put32(section + 36, 0x40000040);  // initialised data, readable
    const std::size_t r = 0x400;  // the section in the file; offsets below are from its start
    auto directory = [&](std::size_t at, std::vector<std::pair<std::uint32_t, std::uint32_t>> entries) {
        put16(r + at + 14, static_cast<std::uint32_t>(entries.size()));  // entries by id
        for (std::size_t i = 0; i < entries.size(); ++i) {
            put32(r + at + 16 + i * 8, entries[i].first);
            put32(r + at + 16 + i * 8 + 4, entries[i].second);
        }
    };
    directory(0x00, {{3, 0x80000020}, {14, 0x80000050}});  // RT_ICON, RT_GROUP_ICON
    directory(0x20, {{1, 0x80000038}});
    directory(0x38, {{0x409, 0x80}});
    directory(0x50, {{1, 0x80000068}});
    directory(0x68, {{0x409, 0x90}});
    put32(r + 0x80, 0x20A0);  // the image: 40 bytes at 0xA0
    put32(r + 0x84, 40);
    put32(r + 0x90, 0x20C8);  // the group: 20 bytes at 0xC8
    put32(r + 0x94, 20);
    put16(r + 0xC8 + 2, 1);   // an icon group of one image
    put16(r + 0xC8 + 4, 1);
    f[r + 0xCE] = 16, f[r + 0xCF] = 16;
    put16(r + 0xD2, 1);       // planes
    put16(r + 0xD4, 32);      // bits per pixel
    put32(r + 0xD6, 40);      // bytes
    put16(r + 0xDA, 1);       // the image's id
    return f;
}

struct CommandResult {
    int exitCode;
    std::string out;
    std::string err;
};

// Runs one of the packer's commands in this process, capturing its output.
inline CommandResult runCommand(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    const int code = command(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {code, out.str(), err.str()};
}

// Runs a shell command; returns its exit status.
inline int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace packer_test
