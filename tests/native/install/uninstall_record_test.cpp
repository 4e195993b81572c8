/*
 * Checks how the list of things to remove is written to bytes and read back, and which bytes are
 * refused. bodyOf and recordWithDigest build the byte form by hand, apart from
 * writeUninstallRecord, so a test can compare the writer with them and can also give the reader
 * records that the writer would refuse. The tests start from soundRecord, change one thing and
 * look at the verdict. A record has to pass two separate checks: its bytes must be undamaged, and
 * its paths must stay where they belong.
 */
#include "install/uninstall_record.h"

#include <gtest/gtest.h>

#include "package/little_endian.h"
#include "package/md5.h"
#include "support/gbk_posix.h"

namespace gbsetup {
namespace {

using testing::gbk;

// Has every field filled with a valid value, so a test that spoils one field knows what caused the
// refusal. Files and folders are relative to installFolder, which ends in a backslash.
UninstallRecord soundRecord() {
    UninstallRecord r;
    r.softwareName = gbk("测试软件");
    r.installFolder = gbk("D:\\游戏 目录\\");
    r.processesToEnd = "tool.exe|helper.exe";
    r.shortcutPath = gbk("C:\\Users\\Public\\Desktop\\测试软件.lnk");
    r.shortcutTarget = gbk("测试软件\\tool.exe");
    r.files = {gbk("测试软件\\tool.exe"), gbk("测试软件\\data\\a.dat"), "readme.txt"};
    r.folders = {gbk("测试软件"), gbk("测试软件\\data")};
    return r;
}

// A record with a correct digest over any body: what someone else's tool could append.
ByteBuffer recordWithDigest(const ByteBuffer& body, std::uint32_t version = kUninstallRecordVersion) {
    // The header is a 4-byte mark, a 2-byte version, a 4-byte body length and a 16-byte MD5
    // digest, so the body starts at byte 26. The digest covers the body alone; a record with
    // another version therefore still has a matching digest.
    ByteBuffer bytes = {'G', 'B', 'U', 'R'};
    appendLe16(bytes, version);
    appendLe32(bytes, static_cast<std::uint32_t>(body.size()));
    Md5 md5;
    md5.update(body.data(), body.size());
    const auto digest = md5.finish();
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

ByteBuffer bodyOf(const UninstallRecord& r) {
    ByteBuffer body;
    // Each text is a 16-bit byte count followed by its bytes, without a terminator; an empty text
    // is two zero bytes. The order of the fields is part of the format.
    for (const Text* t : {&r.softwareName, &r.installFolder, &r.processesToEnd, &r.shortcutPath, &r.shortcutTarget}) {
        appendLe16(body, static_cast<std::uint32_t>(t->size()));
        body.insert(body.end(), t->begin(), t->end());
    }
    // Each list starts with a 32-bit count, files before folders.
    for (const auto* list : {&r.files, &r.folders}) {
        appendLe32(body, static_cast<std::uint32_t>(list->size()));
        for (const Text& t : *list) {
            appendLe16(body, static_cast<std::uint32_t>(t.size()));
            body.insert(body.end(), t.begin(), t.end());
        }
    }
    return body;
}

TEST(UninstallRecord, RoundTripsAndIsWhatAHandBuiltBodyGives) {
    ByteBuffer bytes;
    std::string error;
    ASSERT_TRUE(writeUninstallRecord(soundRecord(), bytes, error)) << error;
    // A round trip alone would still succeed if writer and reader changed their layout together.
    // Comparing with the hand-built bytes pins the format itself.
    EXPECT_EQ(bytes, recordWithDigest(bodyOf(soundRecord())));
    const RecordReading reading = readUninstallRecord(bytes);
    ASSERT_EQ(reading.verdict, RecordVerdict::Accepted) << reading.problem;
    EXPECT_TRUE(reading.record == soundRecord());

    // Both shortcut fields may be empty together, the lists may be empty, and a drive's root is a
    // valid install folder.
    UninstallRecord bare = soundRecord();
    bare.shortcutPath.clear();
    bare.shortcutTarget.clear();
    bare.files.clear();
    bare.folders.clear();
    bare.installFolder = "C:\\";
    ASSERT_TRUE(writeUninstallRecord(bare, bytes, error)) << error;
    EXPECT_TRUE(readUninstallRecord(bytes).record == bare);
}

TEST(UninstallRecord, AnyChangedByteOrLengthIsDamageAndRemovesNothing) {
    ByteBuffer sound;
    std::string error;
    ASSERT_TRUE(writeUninstallRecord(soundRecord(), sound, error));
    // Bytes 0 to 3 are the mark and 4 to 5 the version. From byte 6 on, flipping one bit changes
    // the length, the digest or the body, and each of these must be noticed.
    for (std::size_t i = 6; i < sound.size(); ++i) {  // the version's bytes: below
        ByteBuffer changed = sound;
        changed[i] ^= 0x01;
        const RecordReading reading = readUninstallRecord(changed);
        EXPECT_EQ(reading.verdict, RecordVerdict::Damaged) << "byte " << i;
        // A refused record comes back empty, so there is nothing in it to delete.
        EXPECT_TRUE(reading.record.files.empty() && reading.record.installFolder.empty());
    }
    // Four bytes hold the whole mark, so from there on a record cut short counts as damaged and
    // not as absent.
    for (std::size_t cut = 4; cut < sound.size(); ++cut) {
        EXPECT_EQ(readUninstallRecord(ByteView(sound.data(), cut)).verdict, RecordVerdict::Damaged) << cut;
    }
    // The length must match exactly: a byte after the body is damage too.
    ByteBuffer longer = sound;
    longer.push_back(0);
    EXPECT_EQ(readUninstallRecord(longer).verdict, RecordVerdict::Damaged);

    // A higher version is reported apart from damage, while version 0 is damage. Bytes that do not
    // start with the mark, or no bytes at all, mean that there is no record.
    EXPECT_EQ(readUninstallRecord(recordWithDigest(bodyOf(soundRecord()), 2)).verdict, RecordVerdict::UnknownVersion);
    EXPECT_EQ(readUninstallRecord(recordWithDigest(bodyOf(soundRecord()), 0)).verdict, RecordVerdict::Damaged);
    EXPECT_EQ(readUninstallRecord(ByteView()).verdict, RecordVerdict::Absent);
    const ByteBuffer package = {'M', 'Z', 0, 0};
    EXPECT_EQ(readUninstallRecord(package).verdict, RecordVerdict::Absent);
}

TEST(UninstallRecord, ARecordWithASoundDigestStillNamesNothingOutsideItsFolder) {
    const struct {
        const char* what;
        void (*change)(UninstallRecord&);
    } cases[] = {
        {"parent path", [](UninstallRecord& r) { r.files.push_back("..\\..\\Windows\\system32\\x.dll"); }},
        {"dot-dot inside", [](UninstallRecord& r) { r.files.push_back("a\\..\\..\\x"); }},
        {"absolute file", [](UninstallRecord& r) { r.files.push_back("C:\\Windows\\win.ini"); }},
        {"leading backslash", [](UninstallRecord& r) { r.folders.push_back("\\Windows"); }},
        {"forward slash", [](UninstallRecord& r) { r.files.push_back("a/../../x"); }},
        {"device name", [](UninstallRecord& r) { r.files.push_back("CON"); }},
        {"stream name", [](UninstallRecord& r) { r.files.push_back("a.txt:stream"); }},
        {"empty path", [](UninstallRecord& r) { r.folders.push_back(""); }},
        {"relative folder", [](UninstallRecord& r) { r.installFolder = "Games\\"; }},
        {"folder without backslash", [](UninstallRecord& r) { r.installFolder = "D:\\Games"; }},
        {"folder with dot-dot", [](UninstallRecord& r) { r.installFolder = "D:\\Games\\..\\Windows\\"; }},
        {"network folder", [](UninstallRecord& r) { r.installFolder = "\\\\server\\share\\"; }},
        {"name with a separator", [](UninstallRecord& r) { r.softwareName = "a\\b"; }},
        {"empty name", [](UninstallRecord& r) { r.softwareName.clear(); }},
        {"shortcut not a link", [](UninstallRecord& r) { r.shortcutPath = "C:\\Users\\Public\\Desktop\\a.exe"; }},
        {"shortcut relative", [](UninstallRecord& r) { r.shortcutPath = "Desktop\\a.lnk"; }},
        {"shortcut up", [](UninstallRecord& r) { r.shortcutPath = "C:\\Users\\..\\a.lnk"; }},
        {"target outside", [](UninstallRecord& r) { r.shortcutTarget = "..\\cmd.exe"; }},
        {"shortcut without target", [](UninstallRecord& r) { r.shortcutTarget.clear(); }},
    };
    // Each bad record is tried both ways. The reader gets it with a correct digest, so just the
    // checks on its content can refuse it; the writer must refuse it as well and say why.
    for (const auto& c : cases) {
        UninstallRecord record = soundRecord();
        c.change(record);
        const RecordReading reading = readUninstallRecord(recordWithDigest(bodyOf(record)));
        EXPECT_EQ(reading.verdict, RecordVerdict::Damaged) << c.what;
        ByteBuffer out;
        std::string error;
        EXPECT_FALSE(writeUninstallRecord(record, out, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(UninstallRecord, ACountBeyondTheBodyIsDamageWithoutAHugeAllocation) {
    UninstallRecord record = soundRecord();
    record.files.clear();
    record.folders.clear();
    ByteBuffer body = bodyOf(record);
    // With both lists empty the body ends in their two 4-byte counts, so cutting 8 bytes removes
    // exactly these.
    body.resize(body.size() - 8);
    // Four bytes follow this count, and even an empty text needs two, so the count cannot be true.
    appendLe32(body, 0xFFFFFFFFu);  // files
    appendLe32(body, 0);            // folders
    EXPECT_EQ(readUninstallRecord(recordWithDigest(body)).verdict, RecordVerdict::Damaged);
}

}  // namespace
}  // namespace gbsetup
