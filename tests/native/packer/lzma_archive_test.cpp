// LZMA and solid archives: what the packer writes, what other ZIP tools read of it, and the
// installer's engine and verify facing damaged and hostile LZMA members.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "archive/extract_engine.h"
#include "archive/extract_lzma.h"
#include "archive/extract_memory.h"
#include "archive/extract_posix.h"
#include "package/little_endian.h"
#include "package/package_format.h"
#include "packer/lzma_compression.h"
#include "packer/markers.h"
#include "packer/zip_reader.h"
#include "packer/zip_writer.h"
#include "support/bytes.h"
#include "support/commands_posix.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace gbsetup::packer {
namespace {
using namespace gbsetup::testing;
namespace fs = std::filesystem;

std::string asString(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::vector<ArchiveMember> membersOf(const std::string& zip) {
    std::vector<ArchiveMember> list;
    std::string error;
    EXPECT_TRUE(readArchiveMembers(bytesOf(zip), list, error)) << error;
    return list;
}

// What gbsetup verify says of the archive's data: empty when sound.
std::string verifyProblem(const std::string& zip) {
    std::vector<ArchiveMember> list;
    std::string error;
    if (!readArchiveMembers(bytesOf(zip), list, error)) return error;
    if (!checkArchiveData(bytesOf(zip), list, error)) return error;
    return "";
}

// The installer's extraction of `zip` into `into`: 1 complete, 0 failed.
int extract(const std::string& zip, const fs::path& into) {
    const ByteBuffer bytes = bytesOf(zip);
    MemoryArchiveReader archive(bytes);
    PosixDestinationFiles files;
    Text destination = into.string();
    return static_cast<int>(extractArchiveWith(archive, files, destination, nullptr));
}

class LzmaArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        source["app/readme.txt"] = countingText(150000);
        source["app/b/setup.ini"] = countingText(3000) + "[end]";
        source["app/b/noise.dat"] = randomBytes(60000, 7);
        source["app/empty.txt"] = "";
        source["app/tools.ini"] = countingText(20000);
        for (const auto& [name, data] : source) writeFile(dir / "src" / name, data);
        fs::create_directories(dir / "src/app/nothing");
    }

    std::string pack(ArchiveCompression compression, unsigned threads = 0, std::uint64_t solidBlockBytes = 0) {
        std::vector<SourceEntry> entries;
        std::string error;
        EXPECT_TRUE(listSourceTree((dir / "src").string(), "", 1700000000, entries, error)) << error;
        ArchiveOptions options;
        options.compression = compression;
        options.threads = threads;
        if (solidBlockBytes) options.solidBlockBytes = solidBlockBytes;
        std::string zip;
        const ArchiveSink collect = [&](ByteView bytes, std::string&) {
            zip.append(bytes.begin(), bytes.end());
            return true;
        };
        EXPECT_TRUE(writeArchive(entries, collect, options, error)) << error;
        return zip;
    }

    // Extracts with the installer's engine and compares with the source.
    void expectExtractsToTheSource(const std::string& zip) {
        const fs::path out = dir / "out";
        fs::remove_all(out);
        ASSERT_EQ(extract(zip, out), 1);
        for (const auto& [name, data] : source) EXPECT_TRUE(readFile(out / name) == data) << name;
        EXPECT_TRUE(fs::is_directory(out / "app/nothing"));
    }

    TempFolder dir;
    std::map<std::string, std::string> source;  // UTF-8 path under src -> bytes
};

TEST_F(LzmaArchiveTest, LzmaMembersAreMethod14WithTheEndMarkerAndOtherZipToolsReadThem) {
    const std::string zip = pack(ArchiveCompression::Lzma);
    std::map<std::string, std::uint16_t> methods;
    for (const ArchiveMember& m : membersOf(zip)) {
        methods[m.name] = m.method;
        if (m.method != kMethodLzma) continue;
        EXPECT_EQ(m.flags & kFlagLzmaEndMarker, kFlagLzmaEndMarker) << m.name;
        // The properties' size, then lc=3 lp=0 pb=2, then a dictionary of the file's size.
        EXPECT_EQ(zip.substr(m.dataOffset + 2, 3), std::string("\x05\x00\x5d", 3)) << m.name;
        EXPECT_EQ(readLe32(reinterpret_cast<const std::uint8_t*>(zip.data()) + m.dataOffset + 5),
                  std::max<std::uint32_t>(m.size, 4096))
            << m.name;
    }
    const std::map<std::string, std::uint16_t> expected = {
        {"app/", kMethodStored},          {"app/b/", kMethodStored},        {"app/b/noise.dat", kMethodStored},
        {"app/b/setup.ini", kMethodLzma}, {"app/empty.txt", kMethodStored}, {"app/nothing/", kMethodStored},
        {"app/readme.txt", kMethodLzma},  {"app/tools.ini", kMethodLzma}};
    EXPECT_EQ(methods, expected);
    EXPECT_EQ(verifyProblem(zip), "");
    EXPECT_FALSE(isSolidArchive(membersOf(zip)));
    expectExtractsToTheSource(zip);

    writeFile(dir / "out.zip", zip);
    const CommandResult tested = shellOutput("7z t '" + (dir / "out.zip").string() + "'", dir.path());
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("Everything is Ok"), std::string::npos) << tested.out;
    fs::create_directories(dir / "bsdtar");
    const CommandResult listed = shellOutput("bsdtar -tvf '" + (dir / "out.zip").string() + "'", dir.path());
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    ASSERT_EQ(shell("bsdtar -xf '" + (dir / "out.zip").string() + "' -C '" + (dir / "bsdtar").string() + "'"), 0);
    for (const auto& [name, data] : source) EXPECT_TRUE(readFile(dir / "bsdtar" / name) == data) << name;
}

// Folders and empty files first, then the files by extension (.dat, .ini, .txt) and by file
// name, so that the two tools.ini stand together. One stream holds the files that compress
// (noise.dat stays out), however many blocks coded it.
TEST_F(LzmaArchiveTest, SolidArchivesKeepSimilarFilesTogetherInOneStreamOfBlocks) {
    source["app/b/Tools.ini"] = countingText(21000);
    source["app/b/zeta.ini"] = countingText(500);
    for (const char* name : {"app/b/Tools.ini", "app/b/zeta.ini"}) writeFile(dir / "src" / name, source[name]);
    struct Case {
        std::uint64_t blockBytes;
        std::size_t laterBlocks;  // blocks with stream members after the first
    };
    for (const Case c : {Case{0, 0}, Case{1, 4}, Case{70000, 1}}) {
        SCOPED_TRACE(c.blockBytes);
        const std::string zip = pack(ArchiveCompression::Solid, 0, c.blockBytes);
        std::vector<std::string> names;
        std::size_t streams = 0, laterBlocks = 0;
        for (const ArchiveMember& m : membersOf(zip)) {
            names.push_back(m.name);
            if (m.method != kMethodSolidLzma2) continue;
            const auto first = static_cast<std::uint8_t>(zip[m.dataOffset + 1]);
            streams += first == 1 || first >= 0xE0;        // a chunk that resets the dictionary
            laterBlocks += first >= 0xA0 && first < 0xE0;  // one that resets the coder's state only
            EXPECT_EQ(zip[m.dataOffset], 22) << "an 8 MiB dictionary";
        }
        const std::vector<std::string> expected = {"app/",
                                                   "app/b/",
                                                   "app/empty.txt",
                                                   "app/nothing/",
                                                   "app/b/noise.dat",
                                                   "app/b/setup.ini",
                                                   "app/b/Tools.ini",
                                                   "app/tools.ini",
                                                   "app/b/zeta.ini",
                                                   "app/readme.txt"};
        EXPECT_EQ(names, expected);
        EXPECT_EQ(streams, 1u);
        EXPECT_EQ(laterBlocks, c.laterBlocks);
        EXPECT_TRUE(isSolidArchive(membersOf(zip)));
        EXPECT_EQ(verifyProblem(zip), "");
        expectExtractsToTheSource(zip);
    }
    writeFile(dir / "solid.zip", pack(ArchiveCompression::Solid));
    EXPECT_NE(shell("7z t '" + (dir / "solid.zip").string() + "' >/dev/null 2>&1"), 0) << "other tools cannot";
}

TEST_F(LzmaArchiveTest, SameBytesWhateverTheThreadCount) {
    for (const ArchiveCompression compression : {ArchiveCompression::Lzma, ArchiveCompression::Solid}) {
        const std::string one = pack(compression, 1, 50000);
        EXPECT_EQ(pack(compression, 3, 50000), one);
    }
}

TEST_F(LzmaArchiveTest, MemberDataNeverShowAPackageMarker) {
    // Random data around the markers: stored, or in an LZMA2 chunk left uncompressed, they would show.
    std::string inner = randomBytes(40000, 3);
    inner.insert(30000, fieldFormat(Field::SoftwareName).open);
    inner.insert(20000, kIntegrityMarkers.open);
    struct Case {
        ArchiveCompression compression;
        const char* name;
        bool solidLeft;  // whether other files still share a stream
    };
    // Kept out of LZMA, and out of the stream wherever it stands: between the stream's members
    // (.exe) or after its last one (.zzz).
    for (const Case& c : {Case{ArchiveCompression::Lzma, "app/inner-setup.exe", false},
                          Case{ArchiveCompression::Solid, "app/inner-setup.exe", true},
                          Case{ArchiveCompression::Solid, "app/inner-setup.zzz", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "src/app/inner-setup.exe");
        fs::remove(dir / "src/app/inner-setup.zzz");
        source.erase("app/inner-setup.exe");
        source.erase("app/inner-setup.zzz");
        source[c.name] = inner;
        writeFile(dir / "src" / c.name, inner);
        const std::string zip = pack(c.compression);
        EXPECT_EQ(packageMarkerIn(bytesOf(zip).data(), zip.size()), nullptr);
        for (const ArchiveMember& m : membersOf(zip))
            if (m.name == c.name) EXPECT_EQ(m.method, kMethodDeflate) << "fixed Huffman codes";
        EXPECT_EQ(isSolidArchive(membersOf(zip)), c.solidLeft);
        EXPECT_EQ(verifyProblem(zip), "");
        expectExtractsToTheSource(zip);
    }
}

// Hostile and damaged LZMA members, each refused by the engine and by verify, with a control
// member before (extracted) and after (never reached); what was written stays within the
// declared size.
struct HostileCase {
    std::string what;
    std::vector<TestMember> members;
    gbsetup::testing::ArchiveOptions options;
    bool accepted = false;       // the controls: the same bytes, sound
    bool knownAtTheEnd = false;  // a fault that only the end of the archive shows
};

void expectRefused(const std::vector<HostileCase>& cases) {
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TestMember> members = c.members;
        members.insert(members.begin(), TestMember{"first", "1"});
        members.push_back(TestMember{"after", "a"});
        const std::string zip = writeZip(members, c.options);
        TempFolder out;
        EXPECT_EQ(extract(zip, out.path()), c.accepted ? 1 : 0);
        EXPECT_EQ(verifyProblem(zip).empty(), c.accepted) << verifyProblem(zip);
        EXPECT_EQ(readFile(out / "first"), "1");
        EXPECT_EQ(fs::exists(out / "after"), c.accepted || c.knownAtTheEnd);
        for (const TestMember& m : c.members) {
            if (!fs::exists(out / m.name)) continue;
            EXPECT_LE(fs::file_size(out / m.name), m.uncompressedSize.value_or(m.data.size())) << m.name;
            if (c.accepted) EXPECT_TRUE(readFile(out / m.name) == m.data) << m.name;
        }
    }
}

TestMember lzmaMember(const std::string& name, const std::string& data) {
    std::vector<std::uint8_t> stored;
    std::string error;
    EXPECT_TRUE(lzmaMemberData(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), stored, error));
    TestMember m{name, data, kMethodLzma};
    m.flags = kFlagLzmaEndMarker;
    m.stored = asString(stored);
    return m;
}

TestMember withDictionary(TestMember m, std::uint32_t dictionary) {
    for (int i = 0; i < 4; ++i) (*m.stored)[5 + i] = static_cast<char>(dictionary >> (8 * i));
    return m;
}

TEST(HostileLzma, MembersThatAreDamagedOrAskTooMuchAreRefused) {
    const std::string text = countingText(200000);
    const TestMember good = lzmaMember("text", text);
    const std::string big(9u << 20, 'a');  // needs 9 MiB of dictionary, over the 8 MiB bound
    const TestMember large = lzmaMember("large", big);

    TestMember truncated = good;
    truncated.stored->resize(truncated.stored->size() - 10);
    TestMember propertiesSize = good;
    (*propertiesSize.stored)[2] = 4;
    TestMember badProperties = good;
    (*badProperties.stored)[4] = static_cast<char>(225);  // lc/lp/pb out of range
    TestMember pastDeclared = good;
    pastDeclared.uncompressedSize = static_cast<std::uint32_t>(text.size() - 1000);
    pastDeclared.crc = crcOf(text.substr(0, text.size() - 1000));
    TestMember endsEarly = good;
    endsEarly.uncompressedSize = static_cast<std::uint32_t>(text.size() + 100);
    TestMember trailing = good;
    *trailing.stored += "xyz";
    TestMember badCrc = good;
    badCrc.crc = crcOf("other");
    TestMember noMarker = good;
    noMarker.stored->resize(noMarker.stored->size() - 5);  // cut inside the end marker

    expectRefused({
        {"sound", {good}, {}, true},
        {"a dictionary far larger than the member could use", {withDictionary(good, 1u << 30)}, {}, true},
        {"a member needing the whole 8 MiB",
         {withDictionary(lzmaMember("8m", std::string(8u << 20, 'b')), 8u << 20)},
         {},
         true},
        {"truncated stream", {truncated}, {}},
        {"cut inside the end marker", {noMarker}, {}},
        {"properties size 4", {propertiesSize}, {}},
        {"properties out of range", {badProperties}, {}},
        {"needs 9 MiB of dictionary", {withDictionary(large, 16u << 20)}, {}},
        {"the same with its own 8 MiB", {large}, {}, true},
        {"decodes past its declared size", {pastDeclared}, {}},
        {"ends before its declared size", {endsEarly}, {}},
        {"bytes after the end marker", {trailing}, {}},
        {"CRC mismatch", {badCrc}, {}},
    });
}

// A block of a solid stream's parts, as the packer writes them: the first block of the stream
// unless given the stream's bytes before it; the last block ends the stream.
std::vector<TestMember> solidStream(const std::vector<std::pair<std::string, std::string>>& files,
                                    const std::string& preset = "", bool last = true) {
    SolidStreamWriter stream(reinterpret_cast<const std::uint8_t*>(preset.data()), preset.size(), 0);
    std::vector<TestMember> members;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& data = files[i].second;
        std::vector<std::uint8_t> part;
        std::string error;
        EXPECT_TRUE(stream.addMember(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                     last && i + 1 == files.size(), part, error))
            << error;
        TestMember m{files[i].first, data, kMethodSolidLzma2};
        m.stored = asString(part);
        members.push_back(m);
    }
    return members;
}

TEST(HostileLzma, SolidStreamsThatDoNotHoldTogetherAreRefused) {
    const std::string a = countingText(70000), b = countingText(90000) + "b", c = countingText(50000) + "c";
    const std::vector<TestMember> s = solidStream({{"a", a}, {"b", b}, {"c", c}});
    const std::vector<TestMember> longer = solidStream({{"a", a}, {"b", b}, {"c", c}, {"d", a + b}});
    const std::vector<TestMember> t = solidStream({{"x", c}, {"y", b}});

    TestMember cLonger = longer[2];  // c's part, then the rest of a stream that goes on
    *cLonger.stored += longer[3].stored->substr(1);
    TestMember bBigger = s[1];
    bBigger.uncompressedSize = static_cast<std::uint32_t>(b.size() + 1);
    TestMember bSmaller = s[1];
    bSmaller.uncompressedSize = static_cast<std::uint32_t>(b.size() - 1);
    bSmaller.crc = crcOf(b.substr(0, b.size() - 1));
    TestMember bOtherDictionary = s[1];
    (*bOtherDictionary.stored)[0] = 23;
    TestMember bShared = s[1];
    bShared.sharesLocalHeaderOf = 1;  // the local header of "a" (after "first")
    bShared.name = "a";
    const TestMember lzma = lzmaMember("lz", a);
    auto property = [](std::vector<TestMember> members, char value) {
        for (TestMember& m : members) (*m.stored)[0] = value;
        return members;
    };
    // Solid members declaring 9 MiB in all: their stream could need that much dictionary.
    const std::vector<TestMember> big =
        solidStream({{"big1", std::string(5u << 20, 'a')}, {"big2", std::string(4u << 20, 'b')}});

    // A second block coded apart, given the stream's bytes before it; e copies pieces of d's
    // tail between bytes of its own.
    const std::string d = countingText(600003);
    std::string e;
    for (unsigned k = 0; k < 200; ++k) e += d.substr(d.size() - 400000 + k * 1999, 200 + k) + randomBytes(k % 7 + 1, k);
    const std::string dTail = a + d;
    const std::vector<TestMember> firstBlock = solidStream({{"a", a}, {"d", d}}, "", false);
    const TestMember otherPreset = solidStream({{"e", e}}, std::string(dTail.size() - e.size(), 'x') + e).front();
    const TestMember presetOneShort = solidStream({{"e", e}}, dTail.substr(0, dTail.size() - 1)).front();

    gbsetup::testing::ArchiveOptions swapped;  // the directory lists b's part before a's
    swapped.centralOrder = {0, 2, 1, 3, 4};
    expectRefused({
        {"sound", s, {}, true},
        {"two streams one after the other", {s[0], s[1], s[2], t[0], t[1]}, {}, true},
        {"a stored member between parts", {s[0], TestMember{"plain", "p", 0}, s[1], s[2]}, {}, true},
        {"a dictionary property far over what the stream could use", property(s, 40), {}, true},
        {"the parts' dictionary needing 9 MiB", property(big, 23), {}},
        {"the same at 8 MiB", big, {}, true},
        {"parts in another order", {s[1], s[0], s[2]}, {}},
        {"the directory lists the parts in another order", s, swapped},
        {"a part continuing a stream that ended", {s[0], s[1], s[2], s[1]}, {}},
        {"a stream that never ends", {s[0], s[1]}, {}, false, true},
        {"a stream longer than its members", {s[0], s[1], cLonger}, {}},
        {"a part declaring more than it holds", {s[0], bBigger, s[2]}, {}},
        {"a part declaring less than it holds", {s[0], bSmaller, s[2]}, {}},
        {"a part with another dictionary", {s[0], bOtherDictionary, s[2]}, {}},
        {"two members sharing one part", {s[0], bShared, s[2]}, {}},
        {"an LZMA member inside an open stream", {s[0], lzma, s[1], s[2]}, {}},
        {"a block after the stream's first",
         {firstBlock[0], firstBlock[1], solidStream({{"e", e}}, dTail).front()},
         {},
         true},
        {"a block given bytes the stream does not hold", {firstBlock[0], firstBlock[1], otherPreset}, {}},
        {"a block given all but the stream's last byte", {firstBlock[0], firstBlock[1], presetOneShort}, {}},
    });
}

}  // namespace
}  // namespace gbsetup::packer

namespace gbsetup::packer {
namespace {

// The extract fuzzer's LZMA seeds come from other writers (Python's zipfile and lzma modules):
// the sound ones extract, the hostile ones are refused, by the engine and by verify alike.
TEST(LzmaSeeds, OtherWritersMembersAreReadAndTheHostileSeedsRefused) {
    if (sourceFolder().empty()) GTEST_SKIP() << "GBSETUP_SOURCE_DIR is not set";
    TempFolder seeds;
    ASSERT_EQ(shell("python3 '" + (sourceFolder() / "tests/fuzz/make_extract_seeds.py").string() + "' '" +
                    seeds.path().string() + "'"),
              0);
    const std::map<std::string, bool> expected = {
        {"lzma.zip", true},
        {"lzma-other-writer.zip", true},
        {"solid.zip", true},
        {"lzma-truncated.zip", false},
        {"lzma-properties-size.zip", false},
        {"lzma-properties.zip", false},
        {"lzma-dictionary.zip", false},
        {"lzma-past-size.zip", false},
        {"lzma-trailing.zip", false},
        {"solid-out-of-order.zip", false},
        {"solid-after-end.zip", false},
        {"solid-unended.zip", false},
        {"solid-sizes.zip", false},
        {"solid-longer.zip", false},
        {"solid-dictionary.zip", false},
    };
    for (const auto& [name, sound] : expected) {
        const std::string zip = readFile(seeds / name);
        ASSERT_FALSE(zip.empty()) << name;
        TempFolder out;
        EXPECT_EQ(extract(zip, out.path()), sound ? 1 : 0) << name;
        EXPECT_EQ(verifyProblem(zip).empty(), sound) << name << ": " << verifyProblem(zip);
    }
}

}  // namespace
}  // namespace gbsetup::packer
