// openWebPage through the shell: the program registered for the address's scheme starts with
// the address; addresses the installer must not open start nothing.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>

#include "install/user_start_win32.h"
#include "support/files_win32.h"
#include "support/programs_win32.h"
#include "support/start_routes_win32.h"
#include "support/temp_folder.h"
#include "window/main_window_win32.h"
#include "window/web_page_win32.h"

namespace gbsetup {
namespace {

using testing::exists;
using testing::helperProgram;
using testing::OwnStartRoutes;
using testing::readWholeFile;
using testing::Route;

// The machine's http and https handlers point at a stand-in that notes its command line;
// the previous commands come back at the end.
class WebPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The installer initialises OLE when it starts; the shell's objects need it.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(CopyFileA(helperProgram("launch_marker.exe").c_str(), browser.c_str(), FALSE));
        const std::string command = "\"" + browser + "\" \"%1\"";
        for (std::size_t i = 0; i < 2; ++i) {
            hadCommand[i] = readCommand(kCommandKeys[i], previousCommand[i]);
            ASSERT_TRUE(writeCommand(kCommandKeys[i], command));
            replaced[i] = true;
        }
    }

    void TearDown() override {
        for (std::size_t i = 0; i < 2; ++i) {
            if (!replaced[i]) continue;
            if (hadCommand[i]) {
                writeCommand(kCommandKeys[i], previousCommand[i]);
            } else {
                HKEY key = nullptr;
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCommandKeys[i], 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                    RegDeleteValueA(key, nullptr);
                    RegCloseKey(key);
                }
            }
        }
        testing::removeWhenReleased(marker);
        OleUninitialize();
    }

    // The command line the browser stand-in was started with, or "" when it did not start
    // within `milliseconds`.
    std::string openAndWait(const Text& address, int milliseconds, StartRoutes& routes) {
        DeleteFileA(marker.c_str());
        openWebPage(address, routes);
        if (!testing::waitForFile(marker, milliseconds)) return "";
        const std::string content = readWholeFile(marker);
        return content.substr(0, content.find('\n'));
    }
    std::string openAndWait(const Text& address, int milliseconds) {
        DesktopShellRoutes routes;
        return openAndWait(address, milliseconds, routes);
    }

    // The parent process of the last start, as "parent ID NAME".
    std::string parentOfLastStart() const {
        const std::string content = readWholeFile(marker);
        const std::size_t line = content.find("parent ");
        return line == std::string::npos ? content : content.substr(line, content.find('\n', line) - line);
    }

    static bool readCommand(const char* keyPath, std::string& command) {
        char buffer[1024] = {};
        DWORD size = sizeof(buffer) - 1;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, keyPath, nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
            return false;
        command = buffer;
        return true;
    }
    static bool writeCommand(const char* keyPath, const std::string& command) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return false;
        const LONG set = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                        static_cast<DWORD>(command.size() + 1));
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }

    static constexpr const char* kCommandKeys[2] = {"Software\\Classes\\http\\shell\\open\\command",
                                                    "Software\\Classes\\https\\shell\\open\\command"};
    const testing::TempFolder folder{"gbsetup-web-page"};
    const std::string browser = folder.text() + "browser.exe";
    const std::string marker = browser + ".marker";
    bool hadCommand[2] = {};
    bool replaced[2] = {};
    std::string previousCommand[2];
};

// Wine, which runs every program elevated, offers the desktop shell's route: each address is
// opened on both routes, the route told by the browser's parent process.
class WebPageRoute : public WebPage, public ::testing::WithParamInterface<Route> {
protected:
    std::string open(const Text& address, int milliseconds) {
        DesktopShellRoutes shell;
        OwnStartRoutes own;
        return GetParam() == Route::DesktopShell ? openAndWait(address, milliseconds, shell)
                                                 : openAndWait(address, milliseconds, own);
    }
};

TEST_P(WebPageRoute, OpensWebAddressesWithTheRegisteredBrowser) {
    const struct {
        const char* address;
        const char* opened;
    } cases[] = {
        {"https://example.invalid/help?topic=1", "https://example.invalid/help?topic=1"},
        {"HTTP://example.invalid/", "HTTP://example.invalid/"},
        {"www.example.invalid/help", "http://www.example.invalid/help"},
    };
    for (const auto& c : cases) {
        const std::string commandLine = open(c.address, 20000);
        EXPECT_NE(commandLine.find(c.opened), std::string::npos) << c.address << " gave: " << commandLine;
        const std::string parent = parentOfLastStart();
        if (GetParam() == Route::DesktopShell) {
            // The shell's process started the browser; this process did not.
            EXPECT_EQ(parent.find("parent " + std::to_string(GetCurrentProcessId()) + " "), std::string::npos)
                << parent;
        }
    }
}

TEST_P(WebPageRoute, OtherSchemesAndOddAddressesStartNothing) {
    for (const char* address : {"file:///C:/windows/win.ini", "javascript:alert(1)", "https://a.invalid/\" b",
                                "mailto:someone@example.invalid"}) {
        EXPECT_EQ(open(address, 2000), "") << address;
    }
    // The stand-in still answers, so the silence above was the installer's choice.
    EXPECT_NE(open("https://example.invalid/", 20000), "");
}

INSTANTIATE_TEST_SUITE_P(Routes, WebPageRoute, ::testing::Values(Route::DesktopShell, Route::OwnStart),
                         testing::routeName);

// When the shell cannot open web addresses, the installer's own start runs the browser
// registered for .htm files, only when that registration names it by its full path: a bare
// name would be looked for in the installer's own folder first, where anyone who could
// write there may have put a browser.exe.
class WebPageHtmFallback : public WebPage {
protected:
    void SetUp() override {
        WebPage::SetUp();
        // http and https lead to a program that is not there: the shell's open fails.
        for (const char* key : kCommandKeys) ASSERT_TRUE(writeCommand(key, "\"C:\\gbsetup-missing\\none.exe\" \"%1\""));
        hadHtm = readCommand(kHtmKey, previousHtm);
        ASSERT_TRUE(writeCommand(kHtmKey, "gbsetup.test.htmfile"));
        ASSERT_TRUE(CopyFileA(helperProgram("launch_marker.exe").c_str(), planted.c_str(), FALSE));
    }
    void TearDown() override {
        if (hadHtm) writeCommand(kHtmKey, previousHtm);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\gbsetup.test.htmfile");
        for (const std::string& path : {planted, planted + ".marker"}) testing::removeWhenReleased(path);
        WebPage::TearDown();
    }

    static constexpr const char* kHtmKey = "Software\\Classes\\.htm";
    static constexpr const char* kHtmCommandKey = "Software\\Classes\\gbsetup.test.htmfile\\shell\\open\\command";
    // Beside this program, which stands for the installer.
    const std::string planted = testing::ownFolder() + "browser.exe";
    bool hadHtm = false;
    std::string previousHtm;
};

TEST_F(WebPageHtmFallback, RunsTheBrowserRegisteredByItsFullPathOnly) {
    OwnStartRoutes own;
    ASSERT_TRUE(writeCommand(kHtmCommandKey, "\"" + browser + "\" \"%1\""));
    EXPECT_EQ(openAndWait("https://example.invalid/htm", 20000, own),
              "\"" + browser + "\"  \"https://example.invalid/htm\"");

    // The same browser by its bare name, with a copy of it beside the installer.
    ASSERT_TRUE(writeCommand(kHtmCommandKey, "browser.exe \"%1\""));
    EXPECT_EQ(openAndWait("https://example.invalid/bare", 3000, own), "");
    EXPECT_FALSE(exists(planted + ".marker")) << "the planted browser ran";
}

TEST_F(WebPage, AClickOnTheCoverOpensTheOwnersCoverLink) {
    class Owner : public WindowOwner {
    public:
        Text coverLink() override { return "https://example.invalid/cover-link"; }
        const InstallerSettings& loadSettings(std::uint32_t) override { return settings; }
        Text proposeTargetFolder(const Text&) override { return Text("C:\\example"); }
        bool runInstallSequence(const Text&, InstallWindow&) override { return false; }
        void createShortcutAndLaunch(InstallWindow&) override {}
        void endProgram() override {}
        InstallerSettings settings;
    } owner;
    MainWindow mainWindow(owner);
    ASSERT_TRUE(mainWindow.create());
    HWND window = mainWindow.handle();
    HWND cover = GetDlgItem(window, 画板版权图片);
    DeleteFileA(marker.c_str());
    PostMessageA(cover, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(cover, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    MSG message;
    for (int waited = 0; waited < 20000 && !exists(marker); waited += 50) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(50);
    }
    DestroyWindow(window);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    const std::string content = readWholeFile(marker);
    EXPECT_NE(content.find("https://example.invalid/cover-link"), std::string::npos) << content;
}

}  // namespace
}  // namespace gbsetup
