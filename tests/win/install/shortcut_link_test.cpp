/*
 * Writes real .lnk files and reads them back in three ways: through the shell's link object, from
 * the raw bytes of the file header, and with shellLinkTarget. Two tests let planShortcut fill a
 * ShortcutPlan and hand its parts to createShellLink, which answers 1 for a saved link and 0 for
 * one it could not save. The link object is a COM object, so the ShellLink fixture keeps OLE
 * initialised around each test that uses it. The check of desktopFolder makes no link and stands
 * outside that fixture.
 */
#include "install/shortcut_win32.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdint>
#include <vector>

#include "install/install_files_win32.h"
#include "install/shortcut.h"
#include "support/files_win32.h"
#include "support/temp_folder.h"

namespace gbsetup {
namespace {

using testing::exists;
using testing::TempFolder;

// loaded turns true only once the file has been parsed. Tests assert it first, because the empty
// strings of a failed read would otherwise pass for fields that are expected to be empty.
struct ReadLink {
    bool loaded = false;
    std::string path, description, arguments, workingFolder, iconPath;
};

// The show command as saved in the file's header. Reading it back through the link object
// gives only the values the format names (normal, maximised, minimised), 5 reads as normal.
std::uint32_t savedShowCommand(const Text& linkPath) {
    const std::string bytes = testing::readWholeFile(linkPath);
    // The field takes bytes 60 to 63, so a shorter file has none; the 0 returned then cannot be
    // mistaken for SW_SHOW, which is 5.
    if (bytes.size() < 64) return 0;
    std::uint32_t value = 0;
    // The value is stored lowest byte first, so the loop starts at the highest: bytes 05 00 00 00
    // are taken as 0, 0, 0 and then 5, giving 5.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[60 + static_cast<std::size_t>(i)]);
    return value;
}

ReadLink readLink(const Text& linkPath) {
    ReadLink r;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        return r;
    }
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        // IPersistFile takes a wide path. The length of -1 makes the conversion include the
        // terminating null.
        std::vector<wchar_t> wide(MAX_PATH);
        MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide.data(), MAX_PATH);
        if (SUCCEEDED(file->Load(wide.data(), STGM_READ))) {
            r.loaded = true;
            char buffer[MAX_PATH] = {};
            // SLGP_RAWPATH asks for the path as stored, without expanding environment variables in
            // it.
            link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH);
            r.path = buffer;
            // Emptied before each getter, so that one which fails without writing yields an empty
            // string and not the previous field's text.
            buffer[0] = '\0';
            link->GetDescription(buffer, MAX_PATH);
            r.description = buffer;
            buffer[0] = '\0';
            link->GetArguments(buffer, MAX_PATH);
            r.arguments = buffer;
            buffer[0] = '\0';
            link->GetWorkingDirectory(buffer, MAX_PATH);
            r.workingFolder = buffer;
            buffer[0] = '\0';
            int iconIndex = 0;
            link->GetIconLocation(buffer, MAX_PATH, &iconIndex);
            r.iconPath = buffer;
        }
        // QueryInterface added a reference of its own, so the file interface and the link are each
        // released once.
        file->Release();
    }
    link->Release();
    return r;
}

// A failed ASSERT in SetUp skips the test body, so no link call runs without OLE.
class ShellLink : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

TEST_F(ShellLink, DefaultShortcutPointsAtInstalledProgram) {
    TempFolder desktop("gbsetup-desktop");
    TempFolder installed("gbsetup-apps");
    ASSERT_TRUE(testing::writeWholeFile(installed.text() + "Foo.exe", "MZ"));
    ShortcutPlan plan;
    ASSERT_TRUE(planShortcut("Foo.exe", "Foo", installed.text(), desktop.text(), plan));
    ASSERT_EQ(plan.linkPath, desktop.text() + "Foo.lnk");

    EXPECT_EQ(createShellLink(plan.linkPath, plan.targetPath, plan.description), 1);
    const ReadLink link = readLink(plan.linkPath);
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.path, installed.text() + "Foo.exe");
    // "Foo - 桌面快捷图标" in GBK.
    EXPECT_EQ(link.description, "Foo - \xD7\xC0\xC3\xE6\xBF\xEC\xBD\xDD\xCD\xBC\xB1\xEA");
    EXPECT_EQ(savedShowCommand(plan.linkPath), static_cast<std::uint32_t>(SW_SHOW));
    // The plan passes only a path, a target and a description; arguments, working folder and icon
    // must stay unset in the saved file.
    EXPECT_EQ(link.arguments, "");
    EXPECT_EQ(link.workingFolder, "");
    EXPECT_EQ(link.iconPath, "");
}

// The name goes through as GBK bytes, both in the link's file name and in its description, so the
// test relies on an ANSI code page that maps them. The program name is empty here, and a link is
// still planned and saved.
TEST_F(ShellLink, GbkNamesReachTheFileSystemThroughTheAnsiCodePage) {
    TempFolder desktop("gbsetup-desktop-gbk");
    const Text name = "\xB2\xE2\xCA\xD4";  // 测试
    ShortcutPlan plan;
    ASSERT_TRUE(planShortcut("", name, "C:\\Apps\\", desktop.text(), plan));
    EXPECT_EQ(createShellLink(plan.linkPath, plan.targetPath, plan.description), 1);
    EXPECT_TRUE(exists(desktop.text() + name + ".lnk"));
    const ReadLink link = readLink(plan.linkPath);
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.description, name + " - \xD7\xC0\xC3\xE6\xBF\xEC\xBD\xDD\xCD\xBC\xB1\xEA");
}

TEST_F(ShellLink, UnsavableShortcutGivesZero) {
    // The subfolder "missing" is never created, so the save has nowhere to put the file.
    TempFolder desktop("gbsetup-desktop-missing");
    EXPECT_EQ(createShellLink(desktop.text() + "missing\\Foo.lnk", "C:\\Apps\\Foo.exe", "Foo"), 0);
}

TEST_F(ShellLink, TargetReadsBackAsSavedAndNothingFromOtherFiles) {
    TempFolder desktop("gbsetup-desktop-target");
    const Text target = "D:\\\xB2\xE2\xCA\xD4 apps\\Foo.exe";  // not there: read as saved, never searched for
    ASSERT_EQ(createShellLink(desktop.text() + "Foo.lnk", target, "Foo"), 1);
    // A plain comparison of bytes: the GBK folder name must survive the conversion to the link's
    // wide text and back.
    EXPECT_EQ(shellLinkTarget(desktop.text() + "Foo.lnk"), target);
    EXPECT_EQ(shellLinkTarget(desktop.text() + "missing.lnk"), "");
    // A target that exists reads back as saved too.
    TempFolder installed("gbsetup-target x");
    ASSERT_TRUE(testing::writeWholeFile(installed.text() + "Foo.exe", "MZ"));
    ASSERT_EQ(createShellLink(desktop.text() + "Bar.lnk", installed.text() + "Foo.exe", "Foo"), 1);
    EXPECT_EQ(shellLinkTarget(desktop.text() + "Bar.lnk"), installed.text() + "Foo.exe");
    // This file exists but has no link header, so it fails at parsing and not at opening; the
    // answer is the same empty string as for the absent file.
    ASSERT_TRUE(testing::writeWholeFile(desktop.text() + "plain.lnk", "not a link"));
    EXPECT_EQ(shellLinkTarget(desktop.text() + "plain.lnk"), "");
}

TEST(DesktopFolder, IsAnExistingFolderEndingWithBackslash) {
    const Text folder = desktopFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so without this
    // check a missing folder would pass the next one.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
}  // namespace gbsetup
