#include "install/install_files_win32.h"

#include <gtest/gtest.h>

#include "install/ansi_paths_win32.h"
#include "install/install_sequence.h"
#include "package/owned_handle_win32.h"
#include "support/bytes.h"
#include "support/files_win32.h"
#include "support/temp_folder.h"
#include "support/zip_builder.h"

namespace gbsetup {
namespace {

using testing::bytesOf;
using testing::exists;
using testing::readWholeFile;
using testing::TempFolder;
using testing::writeWholeFile;

std::unique_ptr<TemporaryArchive> writeArchive(const Text& path, const ByteBuffer& bytes) {
    return writeTemporaryArchive(path, PackageBytes(ByteView(bytes)));
}

std::string readArchive(TemporaryArchive& archive) {
    std::string bytes(archive.reader().size(), '\0');
    const std::int64_t got = archive.reader().readAt(0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    return got == static_cast<std::int64_t>(bytes.size()) ? bytes : "<unreadable>";
}

TEST(TemporaryArchive, WrittenUnderItsGbkNameInPlaceOfALeftover) {
    TempFolder folder("gbsetup-write");
    // The archive path of the software 软件: "软件安装包文件.zip" in GBK.
    const Text path = temporaryArchivePath(folder.text(), "\xC8\xED\xBC\xFE");
    const Text gbkName = "\xC8\xED\xBC\xFE\xB0\xB2\xD7\xB0\xB0\xFC\xCE\xC4\xBC\xFE.zip";
    ASSERT_EQ(path, folder.text() + gbkName);
    ASSERT_TRUE(writeWholeFile(path, std::string(100000, 'x')));  // a leftover of an earlier run

    const ByteBuffer bytes = {'P', 'K', 0, 3, 4, 0xFF};
    {
        const auto archive = writeArchive(path, bytes);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(readArchive(*archive), std::string("PK\0\3\4\xFF", 6));
    }
    // Closed without being removed, it stays, as after a cancel during the installation.
    EXPECT_EQ(readWholeFile(path), std::string("PK\0\3\4\xFF", 6));

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder.text() + "*.zip").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(found.cFileName), gbkName);
    FindClose(search);
}

TEST(TemporaryArchive, EmptyBufferMakesEmptyFile) {
    TempFolder folder("gbsetup-write-empty");
    const Text path = folder.text() + "a.zip";
    EXPECT_NE(writeArchive(path, ByteBuffer()), nullptr);
    EXPECT_EQ(readWholeFile(path), "");
}

// Bytes given in windows of 5; views from failFrom on cannot be made.
class FiveByteWindows : public ByteWindows {
public:
    explicit FiveByteWindows(ByteView bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    std::size_t windowSize() const override { return 5; }
    ByteView view(std::size_t offset, std::size_t length) override {
        ++views;
        if (offset >= failFrom) return ByteView();
        return ByteView(bytes_.data() + offset, std::min(length, bytes_.size() - offset));
    }
    int views = 0;
    std::size_t failFrom = SIZE_MAX;

private:
    ByteView bytes_;
};

TEST(TemporaryArchive, WrittenWindowByWindowAndFailingWithAView) {
    TempFolder folder("gbsetup-write-windows");
    const ByteBuffer package = bytesOf("..archive bytes in windows..");
    FiveByteWindows windows(package);
    const PackageBytes archive(windows, 2, package.size() - 4);
    {
        const auto written = writeTemporaryArchive(folder.text() + "a.zip", archive);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(readArchive(*written), "archive bytes in windows");
    }
    EXPECT_EQ(windows.views, 5);  // 24 bytes in windows of 5

    windows.failFrom = 2 + 20;  // the fifth window
    EXPECT_EQ(writeTemporaryArchive(folder.text() + "b.zip", archive), nullptr);
    EXPECT_EQ(readWholeFile(folder.text() + "b.zip"), "archive bytes in win");  // what was written stays
}

TEST(TemporaryArchive, MissingFolderIsNotCreated) {
    TempFolder folder("gbsetup-write-missing");
    EXPECT_EQ(writeArchive(folder.text() + "missing\\a.zip", ByteBuffer{1, 2, 3}), nullptr);
    EXPECT_EQ(holdFolder(folder.text() + "missing\\"), nullptr);
    EXPECT_FALSE(exists(folder.text() + "missing"));
    EXPECT_EQ(writeArchive("", ByteBuffer{1}), nullptr);
}

// As before: a leftover that cannot be removed (open elsewhere, read-only) fails the write and
// keeps its bytes.
TEST(TemporaryArchive, LeftoverOpenElsewhereOrReadOnlyFailsAndKeepsItsContent) {
    TempFolder folder("gbsetup-write-busy");
    const Text path = folder.text() + "busy.zip";
    ASSERT_TRUE(writeWholeFile(path, "old"));
    {
        const OwnedHandle holder(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder.isValid());
        EXPECT_EQ(writeArchive(path, bytesOf("new")), nullptr);
    }
    EXPECT_EQ(readWholeFile(path), "old");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(writeArchive(path, bytesOf("new")), nullptr);
    EXPECT_EQ(readWholeFile(path), "old");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another user leaves a hard link to a system file under the archive's name: the link is
// removed, and the system file keeps its bytes.
TEST(TemporaryArchive, LeftoverHardLinkIsNotWrittenThrough) {
    TempFolder folder("gbsetup-write-link");
    const Text path = folder.text() + "a.zip";
    const std::string victim = folder.text() + "victim.dll";
    ASSERT_TRUE(writeWholeFile(victim, "system bytes"));
    ASSERT_TRUE(CreateHardLinkA(path.c_str(), victim.c_str(), nullptr));
    const auto archive = writeArchive(path, bytesOf("archive"));
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(readArchive(*archive), "archive");
    EXPECT_EQ(readWholeFile(victim), "system bytes");
}

// While the archive is open, nobody can open, rewrite, rename or delete it by name, so what is
// extracted is what was written; then it is deleted through its handle.
TEST(TemporaryArchive, HeldWithoutSharingExtractedFromItsHandleAndDeletedThroughIt) {
    TempFolder folder("gbsetup-archive-held");
    const Text path = folder.text() + "a.zip";
    const std::string zip = testing::writeZip({{"app.txt", "installed"}});
    auto archive = writeArchive(path, bytesOf(zip));
    ASSERT_NE(archive, nullptr);

    const OwnedHandle reader(CreateFileA(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         0, nullptr));
    EXPECT_FALSE(reader.isValid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const OwnedHandle rewriter(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CREATE_ALWAYS, 0, nullptr));
    EXPECT_FALSE(rewriter.isValid());
    EXPECT_FALSE(MoveFileExA(path.c_str(), (folder.text() + "moved.zip").c_str(), 0));
    EXPECT_FALSE(DeleteFileA(path.c_str()));

    EXPECT_EQ(extractArchive(archive->reader(), folder.text(), nullptr), ExtractionResult::Complete);
    EXPECT_EQ(readWholeFile(folder.text() + "app.txt"), "installed");
    EXPECT_TRUE(exists(path));
    archive->remove();
    archive.reset();
    EXPECT_FALSE(exists(path));
}

TEST(HoldFolder, HeldFolderAndTheFoldersAboveItCannotBeMovedOrRemoved) {
    TempFolder folder("gbsetup-hold");
    const std::string sub = folder.text() + "sub";
    const std::string moved = folder.text() + "moved";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    {
        const auto held = holdFolder(sub + "\\");
        ASSERT_NE(held, nullptr);
        EXPECT_FALSE(MoveFileExA(sub.c_str(), moved.c_str(), 0));
        EXPECT_FALSE(RemoveDirectoryA(sub.c_str()));
        std::string above = folder.text();
        above.pop_back();
        EXPECT_FALSE(MoveFileExA(above.c_str(), (above + "-moved").c_str(), 0));
        // Files can still be made inside it.
        ASSERT_TRUE(writeWholeFile(sub + "\\inside.txt", "x"));
        EXPECT_TRUE(DeleteFileA((sub + "\\inside.txt").c_str()));
    }
    // Control: released, the same move succeeds.
    EXPECT_TRUE(MoveFileExA(sub.c_str(), moved.c_str(), 0));
    RemoveDirectoryA(moved.c_str());
}

// An empty target folder becomes a lone backslash, the root of the current drive: roots are held too.
TEST(HoldFolder, DriveRootsAreHeld) {
    for (const char* root : {"\\", "C:\\"}) EXPECT_NE(holdFolder(root), nullptr) << root;
}

std::string writeThrough(const OwnedHandle& file, const std::string& bytes) {
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return "<failed>";
    return written == bytes.size() ? "" : "<short>";
}

DWORD linksOf(const std::string& path) {
    const OwnedHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    return file.isValid() && GetFileInformationByHandle(file.get(), &information) ? information.nNumberOfLinks : 0;
}

// Another user leaves a hard link to a system file under the log's name: the link loses the
// name, the system file keeps its bytes, and the log is a new file of its own.
TEST(LogFile, HardLinkUnderItsNameIsNotWrittenThrough) {
    TempFolder folder("gbsetup-log-link");
    const std::string log = folder.text() + "setup.log";
    const std::string victim = folder.text() + "victim.ini";
    ASSERT_TRUE(writeWholeFile(victim, "system bytes"));
    ASSERT_TRUE(CreateHardLinkA(log.c_str(), victim.c_str(), nullptr));
    ASSERT_EQ(linksOf(victim), 2u) << "control: Wine made the hard link";
    {
        const OwnedHandle file = createFileInHeldFolders(log);
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(writeThrough(file, "installed"), "");
    }
    EXPECT_EQ(readWholeFile(victim), "system bytes");
    EXPECT_EQ(linksOf(victim), 1u);
    EXPECT_EQ(readWholeFile(log), "installed");
}

TEST(LogFile, LeftoverIsReplacedAndARelativeNameStartsInTheCurrentFolder) {
    TempFolder folder("gbsetup-log-leftover");
    const std::string log = folder.text() + "setup.log";
    ASSERT_TRUE(writeWholeFile(log, "an earlier run's much longer log"));
    {
        const OwnedHandle file = createFileInHeldFolders(log);
        ASSERT_TRUE(file.isValid());
        EXPECT_EQ(writeThrough(file, "new"), "");
        // Others may read it while it is written, but not rename, remove or rewrite it.
        EXPECT_EQ(readWholeFile(log), "new");
        EXPECT_FALSE(MoveFileExA(log.c_str(), (folder.text() + "moved.log").c_str(), 0));
        EXPECT_FALSE(DeleteFileA(log.c_str()));
        const OwnedHandle writer(CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(writer.isValid());
    }
    EXPECT_EQ(readWholeFile(log), "new");

    char previous[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.text().c_str()));
    const bool made = createFileInHeldFolders("relative.log").isValid();
    SetCurrentDirectoryA(previous);
    EXPECT_TRUE(made);
    EXPECT_TRUE(exists(folder.text() + "relative.log"));
}

// A folder on the path that is missing or is a file is neither made nor written through; a
// folder, or a read-only leftover that cannot be removed, is no log either. (Wine cannot make a
// symbolic link or a junction: the level walk that refuses them is proven natively.)
TEST(LogFile, NotMadeWhereItCannotBeMadeNew) {
    TempFolder folder("gbsetup-log-refused");
    ASSERT_TRUE(writeWholeFile(folder.text() + "file", "x"));
    const std::string readOnly = folder.text() + "read-only.log";
    ASSERT_TRUE(writeWholeFile(readOnly, "kept"));
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    folder.makeFolder("folder.log");
    for (const std::string& path : {folder.text() + "missing\\setup.log", folder.text() + "file\\setup.log",
                                    folder.text() + "folder.log", readOnly, folder.text()}) {
        EXPECT_FALSE(createFileInHeldFolders(path).isValid()) << path;
    }
    EXPECT_FALSE(exists(folder.text() + "missing"));
    EXPECT_EQ(readWholeFile(folder.text() + "file"), "x");
    EXPECT_EQ(readWholeFile(readOnly), "kept");
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(IsExistingFile, OnlyFilesCount) {
    TempFolder folder("gbsetup-exists");
    const Text file = folder.text() + "app.exe";
    ASSERT_TRUE(writeWholeFile(file, "x"));
    EXPECT_TRUE(isExistingFile(file));
    EXPECT_FALSE(isExistingFile(folder.text()));
    EXPECT_FALSE(isExistingFile(folder.text() + "other.exe"));
}

}  // namespace
}  // namespace gbsetup
