// inspect, verify and extract of installers made to hurt: archive bombs, huge inputs,
// allocation failures and escape sequences meant for the terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include "package/package.h"
#include "packer/commands.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/pe_image.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

// Raw deflate data of `mebibytes` MiB of zeros, and their CRC. Every MiB is compressed after a
// full flush, so one compressed MiB stands for all.
std::string deflatedZeros(std::uint32_t mebibytes, std::uint32_t& crc) {
    const std::string zeros(1u << 20, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(1u << 20, '\0');
    auto run = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        return out.substr(0, out.size() - z.avail_out);
    };
    run(zeros, Z_FULL_FLUSH);
    const std::string oneMebibyte = run(zeros, Z_FULL_FLUSH);
    const std::string end = run("", Z_FINISH);
    deflateEnd(&z);
    std::string data;
    const uLong crcOfOne = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    crc = 0;
    for (std::uint32_t i = 0; i < mebibytes; ++i) {
        data += oneMebibyte;
        crc = static_cast<std::uint32_t>(crc32_combine(crc, crcOfOne, 1 << 20));
    }
    return data + end;
}

// An installer around a package with these fields, in the scratch folder.
fs::path writeInstaller(const TempFolder& dir, const std::string& name, PackageFields fields) {
    ByteBuffer package;
    std::string error;
    EXPECT_TRUE(writePackage(fields, package, error)) << error;
    writeFile(dir / name, minimalPe() + std::string(package.begin(), package.end()));
    return dir / name;
}

fs::path writeInstaller(const TempFolder& dir, const std::string& name, const std::string& zip) {
    PackageFields fields;
    fields[Field::Archive] = ByteBuffer(zip.begin(), zip.end());
    return writeInstaller(dir, name, fields);
}

// The packer program of this build tree, run with at most `addressSpace` bytes of memory;
// without a limit under AddressSanitizer, which reserves more address space than any limit
// here allows.
class LimitedPacker : public ::testing::Test {
protected:
    void SetUp() override {
        const char* binary = std::getenv("GBSETUP_BINARY_DIR");
        if (!binary) GTEST_SKIP() << "GBSETUP_BINARY_DIR is not set";
        packer_ = fs::path(binary) / "src/packer/gbsetup";
        if (!fs::exists(packer_)) GTEST_SKIP() << "no packer at " << packer_;
        if (shell("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "no prlimit";
    }

    CommandResult run(std::uint64_t addressSpace, const std::string& arguments) {
        const std::string limit = kLimited ? "prlimit --as=" + std::to_string(addressSpace) + " " : "";
        return shellOutput(limit + "'" + packer_.string() + "' " + arguments, dir.path());
    }

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kLimited = false;
#else
    static constexpr bool kLimited = true;
#endif
    TempFolder dir;
    fs::path packer_;
};

constexpr std::uint64_t kSmallMemory = 128u << 20;

// A quarter of a gibibyte of zeros in a quarter of a mebibyte: checked within 128 MiB, whatever the member
// declares. The packer used to take room for the declared size at once.
TEST_F(LimitedPacker, ArchiveBombsAreCheckedInBoundedMemory) {
    const std::uint32_t mebibytes = 256;
    std::uint32_t crc = 0;
    const std::string data = deflatedZeros(mebibytes, crc);
    ASSERT_LT(data.size(), 1u << 20);
    const struct {
        const char* what;
        std::uint32_t declared;
        int verifyCode;
        const char* mustMention;
    } cases[] = {
        {"declared as large as it is", mebibytes << 20, 0, ": OK, digest "},
        {"declared small", 1000, 1, "zeros.bin\": gives more than the 1000 bytes it declares"},
        {"declared larger than it is", 0xFFFFFFF0u, 1, "zeros.bin\": gives 268435456 bytes, not the 4294967280"},
    };
    for (const auto& c : cases) {
        TestMember zeros{"zeros.bin", ""};
        zeros.crc = crc;
        zeros.uncompressedSize = c.declared;
        zeros.stored = data;
        const fs::path installer = writeInstaller(dir, "bomb.exe", writeZip({zeros}));
        const CommandResult verify = run(kSmallMemory, "verify '" + installer.string() + "'");
        EXPECT_EQ(verify.exitCode, c.verifyCode) << c.what << ": " << verify.err;
        EXPECT_NE((verify.out + verify.err).find(c.mustMention), std::string::npos)
            << c.what << ": " << verify.out << verify.err;
        const CommandResult inspect = run(kSmallMemory, "inspect --json '" + installer.string() + "'");
        EXPECT_EQ(inspect.exitCode, 0) << c.what << ": " << inspect.err;
        EXPECT_NE(inspect.out.find("\"size\":" + std::to_string(c.declared)), std::string::npos) << c.what;
    }
}

// When memory runs out, the command says so and ends with 1, instead of aborting.
TEST_F(LimitedPacker, RunningOutOfMemoryIsAnErrorNotAnAbort) {
    if (!kLimited) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    PackageFields fields;
    const std::string zip = writeZip({{"a.txt", "a", 0}});
    fields[Field::Archive] = ByteBuffer(zip.begin(), zip.end());
    fields[Field::LicenceText] = ByteBuffer(32u << 20, 'a');
    const fs::path installer = writeInstaller(dir, "long-licence.exe", fields);
    ASSERT_EQ(runCommand(runVerify, {installer.string()}).exitCode, 0) << "a sound installer";
    const CommandResult r = run(96u << 20, "inspect '" + installer.string() + "'");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "gbsetup inspect: out of memory\n");
}

TEST(HostileInstallers, ControlCharactersNeverReachTheTerminal) {
    TempFolder dir;
    const std::string name = "a\x1b[2J\x1b]0;owned\x07.txt";
    PackageFields fields;
    const std::string zip = writeZip({{name, "a", 0}});
    fields[Field::Archive] = ByteBuffer(zip.begin(), zip.end());
    const std::string title =
        "T\x1b[31m\r\x9b"
        "2K";
    fields[Field::LicenceTitle] = ByteBuffer(title.begin(), title.end());
    const fs::path installer = writeInstaller(dir, "escapes.exe", fields);

    const CommandResult text = runCommand(runInspect, {installer.string()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find_first_of("\x1b\x07\r"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("a\\x1B[2J\\x1B]0;owned\\x07.txt"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("licenceTitle: T\\x1B[31m\\x0D\\x9B2K"), std::string::npos) << text.out;

    const CommandResult verify = runCommand(runVerify, {installer.string()});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_EQ(verify.err.find_first_of("\x1b\x07"), std::string::npos) << verify.err;
    EXPECT_NE(verify.err.find("a\\x1B[2J"), std::string::npos) << verify.err;

    // JSON escapes them its own way and stays valid: a JSON reader gets the name back.
    const CommandResult json = runCommand(runInspect, {installer.string(), "--json"});
    ASSERT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out.find_first_of("\x1b\x07\r"), std::string::npos);
    writeFile(dir / "inspect.json", json.out);
    writeFile(dir / "expected.txt", name);
    EXPECT_EQ(shell("python3 -c 'import json, sys; d = json.load(open(sys.argv[1], encoding=\"utf-8\")); "
                    "sys.exit(d[\"members\"][0][\"name\"] != open(sys.argv[2], newline=\"\").read())' '" +
                    (dir / "inspect.json").string() + "' '" + (dir / "expected.txt").string() + "'"),
              0)
        << json.out;
}

TEST(HostileInstallers, InputsAreRefusedBeforeTheyAreRead) {
    TempFolder dir;
    // Larger than any installer: the stub's room and the package limit, and a byte more.
    writeFile(dir / "huge.exe", minimalPe());
    fs::resize_file(dir / "huge.exe", (64ull << 20) + (1ull << 30) + 1);
    ASSERT_EQ(::mkfifo((dir / "fifo.exe").c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* mustMention;
    } cases[] = {
        {(dir / "huge.exe").string(), "huge.exe: is larger than 1088 MiB"},
        {"/dev/zero", "/dev/zero: is not a regular file"},
        {(dir / "fifo.exe").string(), "fifo.exe: is not a regular file"},
    };
    for (const auto& c : cases) {
        for (auto command : {runInspect, runVerify}) {
            const CommandResult r = runCommand(command, {c.path});
            EXPECT_EQ(r.exitCode, 1) << c.path;
            EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << r.err;
        }
        const CommandResult r = runCommand(runExtract, {c.path, (dir / "out").string()});
        EXPECT_EQ(r.exitCode, 1) << c.path;
        EXPECT_NE(r.err.find(c.mustMention), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace gbsetup::packer
