/*
 * Builds packages, with the writer or by hand where the writer would refuse the content, and
 * checks what the reader makes of them. The digest and the markers are pinned to fixed values
 * first, since the later tests take them from the code under test. The fast paths, one scan in
 * chunks and reading through small windows, are then compared with slower or simpler ones: a
 * lookup of each section, or a reading of the whole package in one view. Random packages come from
 * fixed seeds, so a failure repeats on the next run. A reading's archive refers to the package or
 * windows it came from, which must outlive its use.
 */
#include "package/package.h"

#include <gtest/gtest.h>

#include "package/md5.h"
#include "support/bytes.h"
#include "support/gbk_posix.h"

namespace gbsetup {
namespace {

using testing::bytesOf;
using testing::gbk;

// Gives every field a non-empty value, so a field that is lost or swapped with another is noticed
// and no default text steps in. The byte fields hold NULs and need explicit lengths; the Chinese
// texts are converted to GBK, the encoding the package uses.
PackageFields sampleFields() {
    PackageFields f;
    f[Field::Archive] = bytesOf(std::string("PK\x03\x04\0\0zip", 9));
    f[Field::LicenceTitle] = bytesOf(gbk("许可"));
    f[Field::LicenceText] = bytesOf(gbk("第一行\r\n第二行"));
    f[Field::InstallTitle] = bytesOf(gbk("安装示例"));
    f[Field::InstallText] = bytesOf(gbk("欢迎"));
    f[Field::Icon] = bytesOf(std::string("\0\0\1\0\1\0", 6));
    f[Field::Cover] = bytesOf(std::string("BM\0\0", 4));
    f[Field::RunAfterInstall] = bytesOf(gbk("示例\\示例.exe /first"));
    f[Field::ProcessesToEnd] = bytesOf("a.exe,b.exe");
    f[Field::DesktopShortcut] = bytesOf(gbk("示例\\示例.exe|示例|说明"));
    f[Field::SoftwareName] = bytesOf(gbk("示例"));
    f[Field::ErrorWebPage] = bytesOf("https://example.invalid/help");
    return f;
}

// For fields the writer is expected to accept. On a refusal the test is marked as failed but goes
// on with whatever is in package, as ASSERT cannot be used in a function that returns a value.
ByteBuffer written(const PackageFields& f) {
    ByteBuffer package;
    std::string error;
    EXPECT_TRUE(writePackage(f, package, error)) << error;
    return package;
}

TEST(Md5, Rfc1321Vectors) {
    // The lengths matter too. The 62-byte input leaves no room in its 64-byte block for the
    // padding byte and the 8-byte length, so a second block is needed; the 80-byte input fills one
    // block and leaves 16 bytes over.
    const std::pair<std::string, std::string> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, hex] : vectors) EXPECT_EQ(md5Hex(input.data(), input.size()), hex) << input;
}

TEST(Md5, StreamingEqualsOneShotAcrossBlockEdges) {
    std::string data(1000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    // The splits lie around MD5's 64-byte block. After 63 bytes the second update has to complete
    // the pending block with one byte before it goes on; after 64 nothing is pending; after 65 one
    // byte is. A split at 0 shows that an empty update changes nothing.
    for (std::size_t split : {0, 1, 55, 56, 63, 64, 65, 999}) {
        Md5 md5;
        md5.update(data.data(), split);
        md5.update(data.data() + split, data.size() - split);
        EXPECT_EQ(md5.finishHex(), md5Hex(data.data(), data.size())) << split;
    }
}

// Other tests compare the reader's digest with computePackageDigest itself and would still pass if
// the chain changed on both sides. These literals catch such a change, which would make the
// installer refuse packages already written.
TEST(PackageDigest, KnownAnswers) {
    // Computed independently from the chain's definition.
    EXPECT_EQ(computePackageDigest(ByteView()), "f8427e6a44a55da71374c25c4c1aa5d537cc77b984a842bca842bc");
    EXPECT_EQ(computePackageDigest(bytesOf("abc")), "e17f72614b52789a84e3a1329f2fa81d68b6d81fe717457e17457e");
    // 1000 runs of all 256 byte values, 256000 bytes, so the digest is also checked over many MD5
    // blocks and over bytes above 0x7F.
    ByteBuffer large;
    for (int i = 0; i < 1000; ++i)
        for (int b = 0; b < 256; ++b) large.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(computePackageDigest(large), "feb52db81c95ae6e4d3118f6a39c5f09aebd1145d16158f66158f6");
}

TEST(PackageDigest, PrefixIsTheAgreedBytes) {
    // Compares through the separate length constant, so a prefix edited without its length fails
    // here as well.
    EXPECT_EQ(Text(kDigestPrefix, kDigestPrefixLength),
              gbk("安装数据完整性校验前缀/gbsetup-install-package/md5-chain/format-0001/2026-12-13"));
}

TEST(PackageFormat, MarkersAreTheGbkSectionNames) {
    // In the order of kFieldFormats, which Field values index. Reordering one list without the
    // other would put values under the wrong names.
    const char* names[] = {"安装程序文件",   "许可协议标题",     "许可协议内容", "安装协议标题",
                           "安装协议内容",   "软件图标",         "软件封面",     "安装后运行",
                           "安装前结束进程", "创建桌面快捷方式", "软件名称",     "安装出错打开指定网页"};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        EXPECT_EQ(Text(kFieldFormats[i].open), gbk(std::string("<") + names[i] + ">"));
        EXPECT_EQ(Text(kFieldFormats[i].close), gbk(std::string("</") + names[i] + ">"));
    }
    // Spelled as bytes rather than through gbk(), so that one marker is checked independently of
    // the conversion helper.
    EXPECT_EQ(Text(kInstallDataMarkers.open), "\x3c\xb0\xb2\xd7\xb0\xca\xfd\xbe\xdd\x3e");
    EXPECT_EQ(Text(kIntegrityMarkers.close), gbk("</完整性校验>"));
}

TEST(ExtractField, EdgeCases) {
    // The closing marker counts only after the opening one, and without both the value is empty,
    // the same result as for a section that is present but empty. The last row has explicit
    // lengths because its NUL must reach the search.
    struct Case {
        std::string haystack;
        std::string expected;
    } cases[] = {
        {"xx", ""},                       // no opening marker
        {"<a>value", ""},                 // no closing marker
        {"</a>x<a>value", ""},            // closing marker only before the opening one
        {"<a></a>", ""},                  // empty value
        {"<a>one</a><a>two</a>", "one"},  // the first section wins
        {"<a><b>x</b></a>", "<b>x</b>"},  // other markers are ordinary bytes
        {std::string("<a>n\0ul</a>", 11), std::string("n\0ul", 4)},
    };
    for (const Case& c : cases) {
        // The view returned points into the temporary haystack, which lives until the end of this
        // statement; the comparison must not be moved to a later one.
        EXPECT_TRUE(bytesEquals(extractField(bytesOf(c.haystack), "<a>", "</a>"), bytesOf(c.expected))) << c.haystack;
    }
}

TEST(ReadPackage, RoundTripOfEveryField) {
    const PackageFields f = sampleFields();
    // Kept in a variable because the archive is read as a view into it further down.
    const ByteBuffer package = written(f);
    const PackageReading r = readPackage(package);
    ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
    EXPECT_EQ(r.computedDigest, r.storedDigest);
    EXPECT_EQ(r.computedDigest.size(), kDigestLength);
    const InstallerSettings& s = r.settings;
    EXPECT_EQ(s.archiveBytes.toBuffer(), f[Field::Archive]);
    // One view into the package itself, not a copy.
    int views = 0;
    s.archiveBytes.forEachWindow([&](ByteView view) {
        ++views;
        // Together with the next check this proves the view lies within the package's own memory:
        // a large archive is not held twice.
        EXPECT_GE(view.data(), package.data());
        EXPECT_LE(view.end(), package.data() + package.size());
        return true;
    });
    EXPECT_EQ(views, 1);
    EXPECT_EQ(s.licenceTitle, gbk("许可"));
    EXPECT_EQ(s.licenceText, gbk("第一行\r\n第二行"));
    EXPECT_EQ(s.installTitle, gbk("安装示例"));
    EXPECT_EQ(s.installText, gbk("欢迎"));
    EXPECT_EQ(s.iconBytes, f[Field::Icon]);
    EXPECT_EQ(s.coverBytes, f[Field::Cover]);
    EXPECT_EQ(s.runAfterInstall, gbk("示例\\示例.exe /first"));
    EXPECT_EQ(s.processesToEnd, "a.exe,b.exe");
    EXPECT_EQ(s.desktopShortcut, gbk("示例\\示例.exe|示例|说明"));
    EXPECT_EQ(s.softwareName, gbk("示例"));
    EXPECT_EQ(s.errorWebPage, "https://example.invalid/help");
}

TEST(ReadPackage, DefaultsReplaceEmptyTextsOnly) {
    PackageFields f = sampleFields();
    f[Field::LicenceTitle].clear();
    f[Field::LicenceText].clear();
    f[Field::InstallTitle].clear();
    f[Field::InstallText].clear();
    f[Field::SoftwareName].clear();
    // The package is a temporary that is gone after this statement. The texts are copies and may
    // be read below, but archiveBytes must not be.
    PackageReading r = readPackage(written(f));
    ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
    EXPECT_EQ(r.settings.licenceTitle, gbk("许可协议"));
    EXPECT_EQ(r.settings.licenceText, gbk("软件使用许可协议：无"));
    EXPECT_EQ(r.settings.installTitle, gbk("安装"));
    EXPECT_EQ(r.settings.installText, gbk("欢迎软件安装使用本软件"));
    // The software name has no default: empty stays empty, so the code using it has to cope with
    // that.
    EXPECT_EQ(r.settings.softwareName, "");

    // A single space counts as a value. Nothing is trimmed before the default is chosen.
    f[Field::LicenceTitle] = bytesOf(" ");
    r = readPackage(written(f));
    EXPECT_EQ(r.settings.licenceTitle, " ");
}

// Builds a package by hand, so that it can hold what the writer refuses.
ByteBuffer handMade(const std::string& installData, const std::string* integrity = nullptr) {
    // Without a given digest the right one is computed, so the reader gets past its digest check
    // and the test reaches the checks behind it. A given one is stored as it is, right or wrong.
    const std::string digest = integrity ? *integrity : computePackageDigest(bytesOf(installData));
    return bytesOf(std::string(kInstallDataMarkers.open) + installData + kInstallDataMarkers.close +
                   kIntegrityMarkers.open + digest + kIntegrityMarkers.close);
}

// Checks nothing: the value may hold markers or NULs, which is what the tests of odd packages
// need.
std::string section(Field f, const std::string& value) {
    return std::string(fieldFormat(f).open) + value + fieldFormat(f).close;
}

TEST(ReadPackage, TextFieldsEndAtNulByteFieldsKeepIt) {
    // The title is five bytes with a NUL as the third, so "ab" is expected; the archive and the
    // icon must come back in full, NULs included.
    const std::string data = section(Field::Archive, std::string("P\0K", 3)) +
                             section(Field::LicenceTitle, std::string("ab\0cd", 5)) +
                             section(Field::Icon, std::string("\0\1", 2));
    const ByteBuffer package = handMade(data);
    const PackageReading r = readPackage(package);
    ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
    EXPECT_EQ(r.settings.licenceTitle, "ab");
    EXPECT_EQ(r.settings.archiveBytes.toBuffer(), bytesOf(std::string("P\0K", 3)));
    EXPECT_EQ(r.settings.iconBytes, bytesOf(std::string("\0\1", 2)));
}

// The reader finds all fields in one pass; it must give what a lookup of each field from the
// start of the install data gives, also for markers in odd places.
TEST(ReadPackage, OnePassReadingEqualsFieldByFieldLookup) {
    // The NUL piece is built by count, as a literal would end at it. The install data's own
    // markers are left out, so the hand-made install data stays whole and every round can expect
    // Accepted.
    std::vector<std::string> pieces = {"x", "<", "</", "\x00", std::string(1, '\0')};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        pieces.push_back(kFieldFormats[i].open);
        pieces.push_back(kFieldFormats[i].close);
    }
    std::uint32_t seed = 12345;
    // A small generator instead of the library's, so the sequence is the same on every platform.
    // The unsigned product wraps, and bits 16 to 30 are returned as 0 to 32767. From seed 12345
    // the first value is 21468, so the first round adds 21468 % 30 = 18 pieces.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 3000; ++round) {
        // The first section wins, so starting with a sound archive keeps the package acceptable
        // whatever the random pieces add, even another archive section.
        std::string data = section(Field::Archive, "zip");
        const int count = static_cast<int>(next() % 30);
        for (int i = 0; i < count; ++i) data += pieces[next() % pieces.size()];
        const ByteBuffer package = handMade(data);
        const PackageReading r = readPackage(package);
        ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
        const ByteBuffer bytes = bytesOf(data);
        const InstallerSettings& s = r.settings;
        auto text = [&](Field f) { return bytesToText(rawField(bytes, f)); };
        // The default is chosen after the text has been cut at its first NUL: a title that begins
        // with a NUL counts as empty and gets the default.
        auto orDefault = [](Text t, const char* fallback) { return t.empty() ? gbk(fallback) : t; };
        ASSERT_EQ(s.archiveBytes.toBuffer(), rawField(bytes, Field::Archive).toBuffer()) << data;
        ASSERT_EQ(s.licenceTitle, orDefault(text(Field::LicenceTitle), "许可协议")) << data;
        ASSERT_EQ(s.licenceText, orDefault(text(Field::LicenceText), "软件使用许可协议：无")) << data;
        ASSERT_EQ(s.installTitle, orDefault(text(Field::InstallTitle), "安装")) << data;
        ASSERT_EQ(s.installText, orDefault(text(Field::InstallText), "欢迎软件安装使用本软件")) << data;
        ASSERT_EQ(s.iconBytes, rawField(bytes, Field::Icon).toBuffer()) << data;
        ASSERT_EQ(s.coverBytes, rawField(bytes, Field::Cover).toBuffer()) << data;
        ASSERT_EQ(s.runAfterInstall, text(Field::RunAfterInstall)) << data;
        ASSERT_EQ(s.processesToEnd, text(Field::ProcessesToEnd)) << data;
        ASSERT_EQ(s.desktopShortcut, text(Field::DesktopShortcut)) << data;
        ASSERT_EQ(s.softwareName, text(Field::SoftwareName)) << data;
        ASSERT_EQ(s.errorWebPage, text(Field::ErrorWebPage)) << data;
    }
}

// The same place in the same buffer (an empty value may be given without a place).
bool sameBytes(ByteView a, ByteView b) { return a.size() == b.size() && (a.empty() || a.data() == b.data()); }

// The scan walks the package once, in chunks; it must find what looking up each section on
// its own finds (the install data and the integrity text in the whole package, each field in
// the install data), as the very same bytes, whatever the chunk size: markers then stand
// across chunk edges, and the install data starts and ends inside, at and across them.
TEST(ScanPackage, EqualsSectionBySectionLookupAtEveryChunkSize) {
    // "<\xb0" is how the install data's opening marker begins, so it sets off false starts that a
    // search must give up without missing a true marker right behind.
    std::vector<std::string> pieces = {"x", "<", "</", "<\xb0", std::string(1, '\0'), "0123456789abcdef"};
    for (const SectionMarkers& m : {kInstallDataMarkers, kIntegrityMarkers}) {
        pieces.push_back(m.open);
        pieces.push_back(m.close);
        // Five bytes are "<" and two double-byte characters, a longer false start than the
        // two-byte piece above.
        pieces.push_back(std::string(m.open).substr(0, 5));  // a marker cut short
    }
    for (const FieldFormat& f : kFieldFormats) {
        pieces.push_back(f.open);
        pieces.push_back(f.close);
    }
    std::uint32_t seed = 2024;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // From 0 to 39 pieces; most packages lack some marker, and none at all gives the empty
        // package.
        const int count = static_cast<int>(next() % 40);
        for (int i = 0; i < count; ++i) text += pieces[next() % pieces.size()];
        const ByteBuffer package = bytesOf(text);

        // These lookups are the reference. Each one searches by itself, so they cannot share a
        // mistake in how the scan keeps track of several markers at once. The integrity text is
        // looked up in the whole package and may stand before or inside the install data.
        const ByteView data = extractField(package, kInstallDataMarkers.open, kInstallDataMarkers.close);
        const Text stored = bytesToText(extractField(package, kIntegrityMarkers.open, kIntegrityMarkers.close));
        // Chunks of 1, 2 and 3 bytes split every marker, 64 is the size of an MD5 block, and the
        // last is the size used by default.
        for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(13),
                                  std::size_t(64), kPackageScanChunk}) {
            const PackageScan scan = scanPackage(package, chunk);
            ASSERT_TRUE(sameBytes(scan.installData, data)) << chunk << ": " << text;
            ASSERT_EQ(scan.storedDigest, stored) << chunk << ": " << text;
            // Also holds without install data: the digest is then that of zero bytes, not an empty
            // text.
            ASSERT_EQ(scan.computedDigest, computePackageDigest(data)) << chunk << ": " << text;
            for (std::size_t f = 0; f < kFieldCount; ++f) {
                const ByteView expected = rawField(data, static_cast<Field>(f));
                ASSERT_TRUE(sameBytes(scan.fields[f], expected)) << chunk << ", field " << f << ": " << text;
            }
        }
    }
}

// A package larger than a chunk, with the install data starting and ending in different
// chunks: the digest covers exactly the install data.
TEST(ScanPackage, DigestOfInstallDataSpanningManyChunks) {
    std::string archive(3 * kPackageScanChunk + 17, '\0');
    // Neighbouring bytes differ by 16 or 17, since 131 / 8 = 16.375. After "<" (0x3C) therefore
    // comes 0x4C or 0x4D, never "/" or the first byte of a GBK character, and no marker can arise
    // inside the archive by chance.
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<char>((i * 131) >> 3);
    const std::string data = section(Field::Archive, archive) + section(Field::SoftwareName, "x");
    const ByteBuffer package = handMade("<" + data);  // the "<" before the archive section is data too
    const PackageScan scan = scanPackage(package);
    EXPECT_TRUE(scan.digestMatches());
    // One byte more than data, for the "<" put in front. That byte right before a marker must
    // neither hide the marker nor drop out of the digest.
    EXPECT_EQ(scan.installData.size(), data.size() + 1);
    EXPECT_EQ(scan.field(Field::Archive).size(), archive.size());
    EXPECT_EQ(bytesToText(scan.field(Field::SoftwareName)), "x");
}

TEST(ReadPackage, FieldsAfterTheInstallDataAreNotRead) {
    const std::string outside = section(Field::SoftwareName, "outside");
    ByteBuffer p = handMade(section(Field::Archive, "zip"));
    // Appended behind the integrity section, where the digest does not cover it. The package is
    // still accepted, so a value taken from there would be unverified.
    p.insert(p.end(), outside.begin(), outside.end());
    const PackageReading r = readPackage(p);
    ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
    EXPECT_EQ(r.settings.softwareName, "");
}

TEST(ReadPackage, RefusalVerdicts) {
    const std::string noArchive = section(Field::SoftwareName, "x");
    // The digest is right in this case and the next, so Damaged comes from the archive alone. An
    // empty archive is treated like a missing one.
    EXPECT_EQ(readPackage(handMade(noArchive)).verdict, PackageVerdict::Damaged);
    EXPECT_EQ(readPackage(handMade(section(Field::Archive, ""))).verdict, PackageVerdict::Damaged);

    ByteBuffer changed = handMade(noArchive);
    // The install data's marker takes bytes 0 to 9 and the software name's 10 to 19, so byte 20 is
    // the value "x" and becomes "y". As this package also lacks an archive, it would be Damaged if
    // that were checked before the digest.
    changed[20] ^= 1;  // inside the install data: the digest check comes first
    const PackageReading r = readPackage(changed);
    EXPECT_EQ(r.verdict, PackageVerdict::Incomplete);
    EXPECT_EQ(r.computedDigest.size(), kDigestLength);
    EXPECT_NE(r.computedDigest, r.storedDigest);

    // The right digest in capitals must be refused: the comparison is byte for byte and the digest
    // is written in lower case.
    std::string upper = computePackageDigest(bytesOf(section(Field::Archive, "zip")));
    for (char& c : upper) c = static_cast<char>(toupper(c));
    EXPECT_EQ(readPackage(handMade(section(Field::Archive, "zip"), &upper)).verdict, PackageVerdict::Incomplete);
    EXPECT_EQ(readPackage(ByteView()).verdict, PackageVerdict::Incomplete);
    EXPECT_EQ(readPackage(ByteView()).computedDigest, computePackageDigest(ByteView()));
}

TEST(ReadPackage, EveryTruncationIsRefused) {
    const ByteBuffer p = written(sampleFields());
    for (std::size_t n = 0; n + 1 < p.size(); ++n) {
        // A section without its closing marker reads as empty. A cut in the install data leaves
        // nothing to digest, and a cut in the integrity section leaves no stored digest, which can
        // never equal a computed one.
        const PackageVerdict v = readPackage(ByteView(p.data(), n)).verdict;
        EXPECT_EQ(v, PackageVerdict::Incomplete) << "truncated to " << n;
    }
}

TEST(ReadPackage, EveryChangedByteOfTheInstallDataIsRefused) {
    const ByteBuffer p = written(sampleFields());
    // Steps back over what follows the install data: the digest, 25 bytes of integrity markers (12
    // to open, 13 to close) and the install data's closing marker of 11. The loop thus covers the
    // opening marker and all the values.
    const std::size_t dataEnd = p.size() - (kDigestLength + 25 + 11);
    for (std::size_t i = 0; i < dataEnd; ++i) {
        ByteBuffer damaged = p;
        // Flipping one bit always changes the byte. A hit in the opening marker makes the install
        // data disappear, a hit further on changes its digest; the test accepts either refusal.
        damaged[i] ^= 0x20;
        EXPECT_NE(readPackage(damaged).verdict, PackageVerdict::Accepted) << "byte " << i;
    }
}

TEST(PackageWriter, ArchiveStreamedInPiecesGivesThePackageTheInstallerAccepts) {
    PackageFields f = sampleFields();
    ByteBuffer archive(300000);
    std::uint32_t state = 12345;
    for (std::uint8_t& b : archive) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(state >> 16);
    }
    // Also put into the fields, so that written(f) at the end can build the same package in one go
    // for comparison.
    f[Field::Archive] = archive;

    PackageWriter writer(f);
    std::string error;
    ASSERT_TRUE(writer.checkTexts(error)) << error;
    // The order is fixed: begin() gives the bytes before the archive, addArchive() takes the
    // archive in sequence, and end() gives the rest. The caller puts the archive's own bytes into
    // the output between the two.
    ByteBuffer streamed = writer.begin();
    // Pieces of 1, 4, 13, 40 bytes and so on, so the digest is fed at uneven offsets. After eleven
    // pieces 132854 bytes are done; the twelfth would be 265720 and is cut to the remaining
    // 167146.
    for (std::size_t at = 0, piece = 1; at < archive.size(); at += piece, piece = piece * 3 + 1) {
        const std::size_t n = std::min(piece, archive.size() - at);
        writer.addArchive(ByteView(archive.data() + at, n));
        streamed.insert(streamed.end(), archive.begin() + at, archive.begin() + at + n);
    }
    const ByteBuffer rest = writer.end();
    streamed.insert(streamed.end(), rest.begin(), rest.end());

    const PackageReading r = readPackage(streamed);
    ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
    // Read after end(), when the writer has seen all of the install data.
    EXPECT_EQ(writer.digest(), r.storedDigest);
    EXPECT_EQ(r.settings.archiveBytes.toBuffer(), archive);
    EXPECT_EQ(r.settings.softwareName, gbk("示例"));
    EXPECT_EQ(streamed, written(f));
}

TEST(PackageWriter, RefusesNulInTextsOnly) {
    PackageFields f = sampleFields();
    // The icon is a byte field and may hold a NUL, so the first check passes. In a text the reader
    // would stop there and lose the rest, hence the refusal below, which names the field.
    f[Field::Icon].push_back(0);
    std::string error;
    EXPECT_TRUE(PackageWriter(f).checkTexts(error)) << error;
    f[Field::InstallText].push_back(0);
    EXPECT_FALSE(PackageWriter(f).checkTexts(error));
    EXPECT_NE(error.find("installText"), std::string::npos) << error;
}

TEST(WritePackage, RefusesValuesTheReaderWouldNotGiveBack) {
    // Each value would read back wrongly: a NUL or the text's own closing marker cuts it short, a
    // software name marker in the archive would be found before the real one, the install data's
    // closing marker would end the data early, and an integrity marker would be taken for the real
    // section.
    struct Case {
        Field field;
        std::string value;
    } cases[] = {
        {Field::SoftwareName, std::string("a\0b", 3)},
        {Field::LicenceText, std::string("text") + fieldFormat(Field::LicenceText).close},
        {Field::Archive, std::string("PK") + fieldFormat(Field::SoftwareName).open + "x"},
        {Field::Archive, std::string("PK") + kInstallDataMarkers.close},
        {Field::Archive, std::string("PK") + kIntegrityMarkers.open},
    };
    for (const Case& c : cases) {
        PackageFields f = sampleFields();
        f[c.field] = bytesOf(c.value);
        ByteBuffer package;
        std::string error;
        EXPECT_FALSE(writePackage(f, package, error)) << c.value;
        // A refusal leaves no partial package that a caller could save by mistake.
        EXPECT_TRUE(package.empty());
        EXPECT_FALSE(error.empty());
    }
    PackageFields f = sampleFields();
    // The reader has already passed the archive's first opening marker when it meets this one, and
    // the first section wins.
    f[Field::Archive] = bytesOf(std::string("PK") + fieldFormat(Field::Archive).open + "x");
    ByteBuffer package;
    std::string error;
    EXPECT_TRUE(writePackage(f, package, error)) << "an earlier field's marker inside a later value is harmless";
}

// A file reached through small windows. Each view is a fresh copy, so that a reader that keeps
// a view past the next one, or reads outside it, sees the wrong bytes; views can be made to fail.
class SmallWindows : public ByteWindows {
public:
    // Keeps only a view of the bytes: the package must outlive this object, and this object any
    // archive read through it.
    SmallWindows(ByteView bytes, std::size_t windowSize) : bytes_(bytes), windowSize_(windowSize) {}
    std::size_t size() const override { return bytes_.size(); }
    std::size_t windowSize() const override { return windowSize_; }
    ByteView view(std::size_t offset, std::size_t length) override {
        ++views;
        // A caller may ask for a little more than a window, up to kWindowOverlap bytes, so that a
        // marker across the edge can be seen whole.
        EXPECT_LE(length, windowSize_ + kWindowOverlap) << "a view larger than a window";
        // Runs before the failure check, so even a failed call spoils the view given before. The
        // 16 extra bytes stay 0xEE, which makes a read just past the view give wrong data instead
        // of plausible zeros.
        current_.assign(length + 16, 0xEE);
        if (views == failingView || offset > bytes_.size()) return ByteView();
        // A view at the end is shortened, not refused: 8 bytes asked for at offset 96 of 100 give
        // 4.
        length = std::min(length, bytes_.size() - offset);
        std::copy(bytes_.begin() + offset, bytes_.begin() + offset + length, current_.begin());
        return ByteView(current_.data(), length);
    }
    int views = 0;
    int failingView = 0;  // 1 for the first view; 0 for none

private:
    ByteView bytes_;
    std::size_t windowSize_;
    ByteBuffer current_;
};

void expectSameReading(const PackageReading& byWindows, const PackageReading& whole, const std::string& what) {
    // On a different verdict only this helper returns, as further differences would add nothing;
    // the calling loop goes on with the next window size.
    ASSERT_EQ(byWindows.verdict, whole.verdict) << what;
    EXPECT_EQ(byWindows.storedDigest, whole.storedDigest) << what;
    EXPECT_EQ(byWindows.computedDigest, whole.computedDigest) << what;
    const InstallerSettings& a = byWindows.settings;
    const InstallerSettings& b = whole.settings;
    // Makes new views through the windows after the reading has ended, so the windows object must
    // still exist when this is called.
    EXPECT_EQ(a.archiveBytes.toBuffer(), b.archiveBytes.toBuffer()) << what;
    // A new text setting has to be added to both lists at the same place, otherwise its difference
    // goes unnoticed.
    const std::vector<Text> textsA = {a.licenceTitle,    a.licenceText,     a.installTitle,
                                      a.installText,     a.runAfterInstall, a.processesToEnd,
                                      a.desktopShortcut, a.softwareName,    a.errorWebPage};
    const std::vector<Text> textsB = {b.licenceTitle,    b.licenceText,     b.installTitle,
                                      b.installText,     b.runAfterInstall, b.processesToEnd,
                                      b.desktopShortcut, b.softwareName,    b.errorWebPage};
    EXPECT_EQ(textsA, textsB) << what;
    EXPECT_EQ(a.iconBytes, b.iconBytes) << what;
    EXPECT_EQ(a.coverBytes, b.coverBytes) << what;
}

// With windows of 1 to 40 bytes every marker stands across some window's edge; the chunk size
// varies too, so that chunk edges fall inside and at the ends of windows.
TEST(ReadPackageByWindows, EqualsTheReadingOfOneViewWithMarkersAcrossWindowEdges) {
    std::vector<ByteBuffer> packages = {written(sampleFields()), handMade(section(Field::SoftwareName, "x")),
                                        handMade(section(Field::Archive, "")), ByteBuffer()};
    ByteBuffer damaged = written(sampleFields());
    // Byte 30 lies within the install data, so the digest no longer matches.
    damaged[30] ^= 1;
    packages.push_back(damaged);
    const ByteBuffer sample = written(sampleFields());
    packages.emplace_back(sample.begin(), sample.end() - 3);  // the integrity section cut
    // Unlike the one-pass test this includes the install data's closing marker and the integrity
    // section's opening one. Some packages therefore end early and are refused; only agreement
    // with the reading of one view is required, not a certain verdict.
    std::vector<std::string> pieces = {"x",
                                       "<",
                                       "</",
                                       std::string(1, '\0'),
                                       kInstallDataMarkers.open,
                                       kInstallDataMarkers.close,
                                       kIntegrityMarkers.open};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        pieces.push_back(kFieldFormats[i].open);
        pieces.push_back(kFieldFormats[i].close);
    }
    std::uint32_t seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int round = 0; round < 60; ++round) {
        std::string data = section(Field::Archive, "zip");
        const int count = static_cast<int>(next() % 20);
        for (int i = 0; i < count; ++i) data += pieces[next() % pieces.size()];
        packages.push_back(handMade(data));
    }
    // 66 packages, 40 window sizes and 4 chunk sizes make 10560 readings, so more rounds cost time
    // quickly.
    for (std::size_t n = 0; n < packages.size(); ++n) {
        const PackageReading whole = readPackage(packages[n]);
        for (std::size_t windowSize = 1; windowSize <= 40; ++windowSize) {
            for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(16), kPackageScanChunk}) {
                SmallWindows windows(packages[n], windowSize);
                expectSameReading(readPackage(windows, chunk), whole,
                                  "package " + std::to_string(n) + ", window " + std::to_string(windowSize) +
                                      ", chunk " + std::to_string(chunk));
            }
        }
    }
}

TEST(ReadPackageByWindows, TheArchiveIsGivenWindowByWindow) {
    PackageFields f = sampleFields();
    f[Field::Archive].assign(1000, 'z');
    const ByteBuffer package = written(f);
    SmallWindows windows(package, 64);
    const PackageReading r = readPackage(windows);
    ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
    ByteBuffer joined;
    int pieces = 0;
    EXPECT_TRUE(r.settings.archiveBytes.forEachWindow([&](ByteView piece) {
        ++pieces;
        // The overlap allowed for a search must not show up here: pieces are at most one window,
        // and joined they have to give the archive with no byte repeated.
        EXPECT_LE(piece.size(), 64u);
        joined.insert(joined.end(), piece.begin(), piece.end());
        return true;
    }));
    EXPECT_EQ(pieces, 16);  // 1000 bytes in windows of 64
    EXPECT_EQ(joined, f[Field::Archive]);
}

// A view that cannot be made reads as a missing package (the incomplete-installer box), wherever it fails; a
// failing view while the archive is given stops its writing.
TEST(ReadPackageByWindows, AViewThatCannotBeMadeIsRefused) {
    const ByteBuffer package = written(sampleFields());
    const PackageReading missing = readPackage(ByteView());
    // A first run without failures counts the views a reading needs, so that the loop can fail
    // each of them in turn, and the count follows the reader if it changes.
    SmallWindows counting(package, 8);
    ASSERT_EQ(readPackage(counting).verdict, PackageVerdict::Accepted);
    for (int failing = 1; failing <= counting.views; ++failing) {
        SmallWindows windows(package, 8);
        windows.failingView = failing;
        const PackageReading r = readPackage(windows);
        EXPECT_EQ(r.verdict, PackageVerdict::Incomplete) << "view " << failing;
        // The digest must be that of an empty package, not of the part read before the failure, so
        // a read error looks the same wherever it strikes.
        EXPECT_EQ(r.computedDigest, missing.computedDigest) << "view " << failing;
    }

    SmallWindows windows(package, 4);
    const PackageReading r = readPackage(windows);
    ASSERT_EQ(r.verdict, PackageVerdict::Accepted);
    // The next view succeeds and the one after it fails. The sample archive has 9 bytes and needs
    // at least three windows of 4, so the failure falls in its middle: one piece is given, then
    // false comes back.
    windows.failingView = windows.views + 2;
    int given = 0;
    EXPECT_FALSE(r.settings.archiveBytes.forEachWindow([&](ByteView) { return ++given, true; }));
    EXPECT_EQ(given, 1);
    // Set again because the count has moved past the old number. A failure midway must give an
    // empty buffer, not the first piece alone, which could pass for a short archive.
    windows.failingView = windows.views + 2;
    EXPECT_TRUE(r.settings.archiveBytes.toBuffer().empty());
}

}  // namespace
}  // namespace gbsetup
