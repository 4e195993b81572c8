#include "install/install_files_win32.h"

#include <gtest/gtest.h>

#include "install/install_handle_win32.h"
#include "install/install_sequence.h"
#include "win_test_files.h"

namespace gbsetup {
namespace {

using wintest::exists;
using wintest::readWholeFile;
using wintest::TempFolder;

TEST(WriteBytesToFile, WritesArchiveUnderItsGbkNameAndTruncatesOldFile) {
    TempFolder folder("gbsetup-write");
    // The archive path of the software 软件: "软件安装包文件.zip" in GBK.
    const Text path = temporaryArchivePath(folder.path(), "\xC8\xED\xBC\xFE");
    const Text gbkName = "\xC8\xED\xBC\xFE\xB0\xB2\xD7\xB0\xB0\xFC\xCE\xC4\xBC\xFE.zip";
    ASSERT_EQ(path, folder.path() + gbkName);

    const ByteBuffer longer(100000, 0xAB);
    ASSERT_EQ(writeBytesToFile(path, longer), 1);
    const ByteBuffer bytes = {'P', 'K', 0, 3, 4, 0xFF};
    ASSERT_EQ(writeBytesToFile(path, bytes), 1);
    EXPECT_EQ(readWholeFile(path), std::string("PK\0\3\4\xFF", 6));

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder.path() + "*.zip").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(found.cFileName), gbkName);
    FindClose(search);
}

TEST(WriteBytesToFile, EmptyBufferMakesEmptyFile) {
    TempFolder folder("gbsetup-write-empty");
    const Text path = folder.path() + "a.zip";
    EXPECT_EQ(writeBytesToFile(path, ByteBuffer()), 1);
    EXPECT_EQ(readWholeFile(path), "");
}

TEST(WriteBytesToFile, MissingFolderIsNotCreated) {
    TempFolder folder("gbsetup-write-missing");
    EXPECT_EQ(writeBytesToFile(folder.path() + "missing\\a.zip", ByteBuffer{1, 2, 3}), 0);
    EXPECT_FALSE(exists(folder.path() + "missing"));
    EXPECT_EQ(writeBytesToFile("", ByteBuffer{1}), 0);
}

TEST(WriteBytesToFile, FileOpenElsewhereFailsAndKeepsItsContent) {
    TempFolder folder("gbsetup-write-busy");
    const Text path = folder.path() + "busy.zip";
    ASSERT_EQ(writeBytesToFile(path, ByteBuffer{'o', 'l', 'd'}), 1);
    {
        const OwnedHandle holder(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.isValid());
        EXPECT_EQ(writeBytesToFile(path, ByteBuffer{'n', 'e', 'w'}), 0);
    }
    EXPECT_EQ(readWholeFile(path), "old");
}

TEST(IsExistingFile, OnlyFilesCount) {
    TempFolder folder("gbsetup-exists");
    const Text file = folder.path() + "app.exe";
    ASSERT_EQ(writeBytesToFile(file, ByteBuffer{1}), 1);
    EXPECT_TRUE(isExistingFile(file));
    EXPECT_FALSE(isExistingFile(folder.path()));
    EXPECT_FALSE(isExistingFile(folder.path() + "other.exe"));
}

}  // namespace
}  // namespace gbsetup
