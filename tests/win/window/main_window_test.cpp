// MainWindow driven in-process: layout, pages, install click, log, progress, pause, closing.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/gbk_win32.h"
#include "window/main_window_win32.h"

namespace gbsetup {
namespace {

// The window's texts are GBK; the test's literals are UTF-8.
using testing::gbk;

// The buffer starts zeroed, so a failed read gives an empty text. Texts over 4095 bytes are cut.
Text textOf(HWND window) {
    char buffer[4096] = {};
    GetWindowTextA(window, buffer, sizeof(buffer));
    return buffer;
}

// What the fake steps saw and do.
struct FakeRun {
    InstallerSettings settings;
    Text proposal;
    // Names of the owner's methods in the order they were called; the tests check both order and
    // number.
    std::vector<std::string> calls;
    std::uint32_t processIdAtLoad = 0;
    Text softwareNameProposedFor;
    Text folderInstalled;
    // Content box text at the moment the install sequence begins, before duringInstall can change
    // it.
    Text logAtInstallStart;
    // Runs inside runInstallSequence, while the install click is still being handled; null does
    // nothing.
    void (*duringInstall)(InstallWindow& window) = nullptr;
    // Only the value 1 makes runInstallSequence report success.
    int succeeded = 0;
};
// Global because the hooks are plain functions without a context argument. SetUp replaces it as a
// whole.
FakeRun fake;

HWND control(int id);

// Keeps no state of its own: it notes each call in fake and answers from there, so one instance
// serves every test. coverLink is the exception, it leaves no trace in the calls.
class FakeOwner : public WindowOwner {
public:
    const InstallerSettings& loadSettings(std::uint32_t ownProcessId) override {
        fake.calls.push_back("loadSettings");
        fake.processIdAtLoad = ownProcessId;
        return fake.settings;
    }
    Text proposeTargetFolder(const Text& softwareName) override {
        fake.calls.push_back("proposeTargetFolder");
        fake.softwareNameProposedFor = softwareName;
        return fake.proposal;
    }
    bool runInstallSequence(const Text& targetFolder, InstallWindow& window) override {
        fake.calls.push_back("runInstallSequence");
        fake.folderInstalled = targetFolder;
        fake.logAtInstallStart = textOf(control(编辑框显示内容));
        if (fake.duringInstall) fake.duringInstall(window);
        // Read after the hook has run, so the hook itself can still decide the outcome.
        return fake.succeeded == 1;
    }
    void createShortcutAndLaunch(InstallWindow&) override { fake.calls.push_back("createShortcutAndLaunch"); }
    void endProgram() override { fake.calls.push_back("endProgram"); }
    Text coverLink() override { return Text(); }
};
FakeOwner fakeOwner;

// The window under test, made by MainWindowTest::create.
std::optional<MainWindow> underTest;
HWND mainWindow() { return underTest ? underTest->handle() : nullptr; }

// GetDlgItem searches direct children only, so a control missing in the main window is looked up
// in the folder panel next. The result is null if neither has it.
HWND control(int id) {
    HWND found = GetDlgItem(mainWindow(), id);
    return found ? found : GetDlgItem(GetDlgItem(mainWindow(), 图片框选择目录), id);
}

RECT rectIn(HWND window, HWND reference) {
    RECT r;
    GetWindowRect(window, &r);
    // A null source means screen coordinates, and the rectangle is converted as its two corner
    // points.
    MapWindowPoints(nullptr, reference, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The message is sent, not posted: when this returns, the click handler has finished and its
// effects can be checked at once.
void click(int id) { SendMessageA(control(id), BM_CLICK, 0, 0); }

// Looks for a quit request without removing it; TearDown clears it away later.
bool quitQueued() {
    MSG message;
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
}

// Gives each test fresh fake data and no window; a test calls create() itself, after any change to
// the settings that the creation handler should see. Tests that loop over cases call TearDown and
// SetUp by hand, which works because both can be repeated.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = FakeRun();
        fake.settings.licenceTitle = gbk("许可协议");
        fake.settings.licenceText = gbk("请阅读许可协议。");
        fake.settings.installTitle = gbk("安装示例软件");
        fake.settings.installText = gbk("选择目标文件夹，然后安装。");
        fake.settings.softwareName = gbk("示例软件");
        fake.proposal = "C:\\Program Files\\Example";
    }
    void TearDown() override {
        // The window goes first, so that messages posted during its destruction are drained as
        // well. A quit request left in the queue would leak into the next test of this thread.
        underTest.reset();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND create() {
        // Replaces a window left from before. The check below is an EXPECT because ASSERT cannot
        // be used in a function that returns a value.
        underTest.emplace(fakeOwner);
        EXPECT_TRUE(underTest->create());
        return underTest->handle();
    }
};

// The other tests compare window texts through gbk, so its bytes are pinned here: two bytes for
// each character and one for the space.
TEST(GbkTexts, ConversionGivesTheStubsBytes) { EXPECT_EQ(gbk("接 受"), "\xbd\xd3\x20\xca\xdc"); }

TEST_F(MainWindowTest, WindowIsCentredFixedAndNamedByTheLicenceTitle) {
    HWND window = create();
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, 520);
    EXPECT_EQ(r.bottom - r.top, 380);
    // On a 1920 by 1080 screen this gives left 700 and top 350.
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 520) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 380) / 2);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(IsWindowVisible(window)) << "shown only after the creation handler";
    EXPECT_EQ(textOf(window), fake.settings.licenceTitle);
}

// The proposal depends on the software name from the settings, so the settings have to be loaded
// first.
TEST_F(MainWindowTest, CreationHandlerRecordsProcessIdThenLoadsThenProposes) {
    create();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"loadSettings", "proposeTargetFolder"}));
    EXPECT_EQ(fake.processIdAtLoad, GetCurrentProcessId());
    EXPECT_EQ(fake.softwareNameProposedFor, fake.settings.softwareName);
    EXPECT_EQ(textOf(control(编辑框路径)), fake.proposal);
    EXPECT_EQ(textOf(control(编辑框显示内容)), fake.settings.licenceText);
}

struct ControlLayout {
    int id;
    // True if the parent is the folder panel; rect then counts from the panel's corner, not the
    // window's.
    bool inPanel;
    const char* className;
    RECT rect;  // left, top, right, bottom within the parent
    const char* caption;
    // The control's own WS_VISIBLE bit, not whether it can be seen. Controls in the hidden panel
    // have it set, and IsWindowVisible would be false for all of them while the main window is
    // hidden.
    bool ownVisibleFlag;
};

const ControlLayout kLicencePage[] = {
    {画板版权图片, false, "gbsetup.CoverCanvas", {8, 8, 102, 308}, "", true},
    {编辑框显示内容, false, "Edit", {107, 8, 507, 308}, "请阅读许可协议。", true},
    {图片框选择目录, false, "gbsetup.FolderPanel", {115, 80, 515, 164}, "", false},
    {标签1, true, "Static", {5, 2, 85, 18}, "目标文件夹", true},
    {编辑框路径, true, "Edit", {5, 20, 317, 40}, "C:\\Program Files\\Example", true},
    {按钮浏览, true, "Button", {320, 18, 392, 42}, "浏 览", true},
    {标签2, true, "Static", {5, 42, 85, 58}, "安装进度", true},
    {进度条1, true, "msctls_progress32", {5, 61, 389, 77}, "", true},
    {按钮接受, false, "Button", {327, 319, 399, 343}, "接 受", true},
    {按钮拒绝, false, "Button", {431, 319, 503, 343}, "拒 绝", true},
};

TEST_F(MainWindowTest, LicencePageControlsHaveTheirPlacesTextsAndVisibility) {
    create();
    for (const ControlLayout& expected : kLicencePage) {
        SCOPED_TRACE(expected.id);
        HWND c = control(expected.id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(GetParent(c) == mainWindow(), !expected.inPanel);
        char className[64] = {};
        GetClassNameA(c, className, sizeof(className));
        // Window class names ignore letter case, so the comparison does too.
        EXPECT_STRCASEEQ(className, expected.className);
        const RECT r = rectIn(c, GetParent(c));
        EXPECT_EQ(r.left, expected.rect.left);
        EXPECT_EQ(r.top, expected.rect.top);
        EXPECT_EQ(r.right, expected.rect.right);
        EXPECT_EQ(r.bottom, expected.rect.bottom);
        EXPECT_EQ(textOf(c), gbk(expected.caption));
        EXPECT_EQ((GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) != 0, expected.ownVisibleFlag);
        EXPECT_TRUE(IsWindowEnabled(c));
    }
}

TEST_F(MainWindowTest, ControlSettingsThatMatter) {
    create();
    const LONG content = GetWindowLongA(control(编辑框显示内容), GWL_STYLE);
    EXPECT_TRUE(content & ES_MULTILINE);
    EXPECT_TRUE(content & ES_READONLY);
    EXPECT_TRUE(content & WS_VSCROLL);
    EXPECT_FALSE(content & WS_HSCROLL);
    EXPECT_FALSE(content & ES_NOHIDESEL);
    // Compared as unsigned, so that a limit with the top bit set counts as large and not as
    // negative.
    EXPECT_GE(static_cast<DWORD>(SendMessageA(control(编辑框显示内容), EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
    const LONG path = GetWindowLongA(control(编辑框路径), GWL_STYLE);
    EXPECT_TRUE(path & ES_READONLY);
    EXPECT_TRUE(path & ES_AUTOHSCROLL);
    for (int id : {按钮接受, 按钮拒绝, 按钮浏览}) {
        // The mask leaves only the button type; a default button would show BS_DEFPUSHBUTTON here.
        EXPECT_EQ(GetWindowLongA(control(id), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON) << "no default button";
    }
    PBRANGE range = {};
    SendMessageA(control(进度条1), PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessageA(control(进度条1), PBM_GETPOS, 0, 0), 0);
    EXPECT_FALSE(GetWindowLongA(control(进度条1), GWL_STYLE) & PBS_SMOOTH);
}

TEST_F(MainWindowTest, FontsAreTwelvePixelGb2312ExceptTheContentBox) {
    create();
    for (int id : {标签1, 编辑框路径, 按钮浏览, 标签2, 按钮接受, 按钮拒绝}) {
        SCOPED_TRACE(id);
        HFONT font = reinterpret_cast<HFONT>(SendMessageA(control(id), WM_GETFONT, 0, 0));
        ASSERT_NE(font, nullptr);
        LOGFONTA logical = {};
        ASSERT_EQ(GetObjectA(font, sizeof(logical), &logical), static_cast<int>(sizeof(logical)));
        // A negative height asks for the height of the characters, a positive one would mean the
        // whole cell.
        EXPECT_EQ(logical.lfHeight, -12);
        EXPECT_EQ(logical.lfWeight, FW_NORMAL);
        EXPECT_EQ(logical.lfCharSet, GB2312_CHARSET);
        EXPECT_STREQ(logical.lfFaceName, "");
    }
    // Stock objects are shared, so comparing the handles is enough.
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(control(编辑框显示内容), WM_GETFONT, 0, 0)),
              GetStockObject(DEFAULT_GUI_FONT));
}

// The pointer a control shows is settled by the WM_SETCURSOR that the control gets and
// passes on to its parents (the path box through the folder panel), as the system sends it.
TEST_F(MainWindowTest, HandPointerOverButtonsAndCoverArrowElsewhere) {
    create();
    // System cursors loaded with a null instance are shared, so the same handle comes back and can
    // be compared with GetCursor.
    const HCURSOR hand = LoadCursorA(nullptr, IDC_HAND);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const struct {
        int id;
        HCURSOR expected;
    } cases[] = {{按钮接受, hand},        {按钮拒绝, hand},       {按钮浏览, hand}, {画板版权图片, hand},
                 {编辑框显示内容, arrow}, {编辑框路径, arrow},    {标签1, arrow},   {标签2, arrow},
                 {进度条1, arrow},        {图片框选择目录, arrow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        HWND target = control(c.id);
        // Cleared first, otherwise a control that sets no pointer could pass with the one from the
        // case before.
        SetCursor(nullptr);
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), c.expected);
    }
}

struct WindowPosition {
    int id;
    POINT topLeft;  // within the window's client area
    SIZE size;
};

// Panel controls keep their places within the panel, which moves to (107, 224). The path box at
// (5, 20) in the panel is therefore at (112, 244) in the window.
const WindowPosition kInstallPagePositions[] = {
    {编辑框显示内容, {107, 8}, {400, 216}}, {图片框选择目录, {107, 224}, {400, 84}}, {标签1, {112, 226}, {80, 16}},
    {编辑框路径, {112, 244}, {312, 20}},    {按钮浏览, {427, 242}, {72, 24}},        {标签2, {112, 266}, {80, 16}},
    {进度条1, {112, 285}, {384, 16}},
};

TEST_F(MainWindowTest, AcceptClickTurnsToTheInstallPage) {
    HWND window = create();
    click(按钮接受);
    for (const WindowPosition& expected : kInstallPagePositions) {
        SCOPED_TRACE(expected.id);
        const RECT r = rectIn(control(expected.id), window);
        EXPECT_EQ(r.left, expected.topLeft.x);
        EXPECT_EQ(r.top, expected.topLeft.y);
        EXPECT_EQ(r.right - r.left, expected.size.cx);
        EXPECT_EQ(r.bottom - r.top, expected.size.cy);
    }
    EXPECT_TRUE(GetWindowLongA(control(图片框选择目录), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(textOf(control(按钮接受)), gbk("安 装"));
    EXPECT_EQ(textOf(control(按钮拒绝)), gbk("取 消"));
    EXPECT_EQ(textOf(window), fake.settings.installTitle);
    EXPECT_EQ(textOf(control(编辑框显示内容)), fake.settings.installText);
    EXPECT_EQ(textOf(control(编辑框路径)), fake.proposal);
    EXPECT_TRUE(IsWindowEnabled(control(按钮接受)));
    // The two calls are those of the creation handler.
    EXPECT_EQ(fake.calls.size(), 2u) << "no installation yet";
}

// Answers the folder dialog from inside its own message loop: picks `folder` (or cancels
// when it is null) and notes whether the installer's window was disabled meanwhile.
struct FolderDialogAnswer {
    const char* folder = nullptr;
    bool dialogSeen = false;
    bool mainWindowDisabled = false;
};
// Global because a timer procedure gets no pointer to data of the caller.
FolderDialogAnswer folderAnswer;

// Called for each top-level window of the thread; FALSE ends the enumeration at the first match.
// #32770 is the system's class for dialogs, and one that is not visible yet is passed over until a
// later timer tick.
BOOL CALLBACK findFolderDialog(HWND window, LPARAM found) {
    char className[16] = {};
    GetClassNameA(window, className, sizeof(className));
    if (Text(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Runs from the dialog's message loop while the browse click is still waiting. Ticks that come
// before the dialog is visible do nothing; the first one that finds it stops the timer, so the
// dialog is answered once.
void CALLBACK answerFolderDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), findFolderDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, timer);
    folderAnswer.dialogSeen = true;
    folderAnswer.mainWindowDisabled = !IsWindowEnabled(mainWindow());
    if (folderAnswer.folder) {
        // TRUE says that the last argument is a path text and not an item list. The selection is
        // sent and the button press posted, so the folder is chosen before the dialog handles OK.
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folderAnswer.folder));
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(MainWindowTest, BrowsePutsTheChosenFolderInThePathBoxAndCancelKeepsIt) {
    create();
    click(按钮接受);
    char windowsFolder[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryA(windowsFolder, MAX_PATH), 0u);
    const struct {
        const char* folder;
        Text expected;
    } cases[] = {{windowsFolder, windowsFolder}, {nullptr, windowsFolder}};
    // The order counts: the cancel case expects the folder that the first case put into the path
    // box.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder ? c.folder : "cancel");
        folderAnswer = FolderDialogAnswer();
        folderAnswer.folder = c.folder;
        // Has to be started before the click, which does not return while the dialog is open.
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, answerFolderDialog);
        click(按钮浏览);  // returns when the dialog has closed
        // Stops the timer if no dialog was ever found; otherwise it is already gone and the call
        // has no effect.
        KillTimer(nullptr, timer);
        EXPECT_TRUE(folderAnswer.dialogSeen);
        EXPECT_TRUE(folderAnswer.mainWindowDisabled);
        EXPECT_TRUE(IsWindowEnabled(mainWindow()));
        EXPECT_STRCASEEQ(textOf(control(编辑框路径)).c_str(), c.expected.c_str());
    }
}

// The button's caption decides what a click does, and it has to match exactly. The real one has a
// space between its characters; these lack it or have one more at the end. The bottom edge of 308
// shows that the content box kept its licence page height.
TEST_F(MainWindowTest, ACaptionOfNeitherPageMakesTheClickDoNothing) {
    HWND window = create();
    for (const char* caption : {"接受", "安装", "接 受 "}) {
        SCOPED_TRACE(caption);
        SetWindowTextA(control(按钮接受), gbk(caption).c_str());
        click(按钮接受);
        EXPECT_EQ(textOf(control(按钮接受)), gbk(caption));
        EXPECT_FALSE(GetWindowLongA(control(图片框选择目录), GWL_STYLE) & WS_VISIBLE);
        EXPECT_EQ(rectIn(control(编辑框显示内容), window).bottom, 308);
        EXPECT_TRUE(IsWindowEnabled(control(按钮接受)));
        EXPECT_EQ(fake.calls.size(), 2u);
    }
}

// The first click turns the page, the second installs. The box held the install text in between,
// so an empty log at the start proves that the click cleared it. The button stays disabled after a
// failed installation too.
TEST_F(MainWindowTest, InstallClickEmptiesTheLogAndInstallsIntoThePathBoxFolder) {
    create();
    click(按钮接受);
    fake.succeeded = 0;
    click(按钮接受);
    EXPECT_EQ(fake.calls.back(), "runInstallSequence");
    EXPECT_EQ(fake.folderInstalled, fake.proposal);
    EXPECT_EQ(fake.logAtInstallStart, "");
    EXPECT_FALSE(IsWindowEnabled(control(按钮接受)));
}

// Clicks again from inside the running installation. If that click installed, this hook would be
// entered once more.
void clickInstallAgain(InstallWindow&) { click(按钮接受); }

TEST_F(MainWindowTest, NoSecondInstallationDuringOrAfterTheFirst) {
    create();
    click(按钮接受);
    fake.duringInstall = clickInstallAgain;
    fake.succeeded = 0;
    click(按钮接受);
    click(按钮接受);
    int installs = 0;
    // The comparison adds 1 for an install call and 0 for any other.
    for (const std::string& call : fake.calls) installs += call == "runInstallSequence";
    EXPECT_EQ(installs, 1);
    EXPECT_FALSE(IsWindowEnabled(control(按钮接受)));
    EXPECT_EQ(textOf(control(按钮接受)), gbk("安 装"));
}

TEST_F(MainWindowTest, OnlyASucceededInstallationCreatesTheShortcutAndLaunches) {
    for (int succeeded : {0, 1}) {
        SCOPED_TRACE(succeeded);
        // Each pass needs its own window, since the install button stays disabled after one
        // installation. The first TearDown finds no window and only drains the queue.
        TearDown();
        SetUp();
        create();
        click(按钮接受);
        fake.succeeded = succeeded;
        click(按钮接受);
        EXPECT_EQ(fake.calls.back() == "createShortcutAndLaunch", succeeded == 1);
    }
}

void logTwoLines(InstallWindow& window) {
    window.appendLogLine("a");
    window.appendLogLine(gbk("正在安装"));
}

TEST_F(MainWindowTest, EachLogLineIsFollowedByAnEmptyLine) {
    create();
    click(按钮接受);
    fake.duringInstall = logTwoLines;
    click(按钮接受);
    // The text starts with the first log line because the install click emptied the box.
    EXPECT_EQ(textOf(control(编辑框显示内容)), "a\r\n\r\n" + gbk("正在安装") + "\r\n\r\n");
}

TEST_F(MainWindowTest, ProgressShowsTheValueClampedToTheBar) {
    create();
    const struct {
        std::int32_t reported;
        int shown;
    } cases[] = {{0, 0}, {37, 37}, {100, 100}, {101, 100}, {40000, 100}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases) {
        underTest->setProgress(c.reported);
        EXPECT_EQ(SendMessageA(control(进度条1), PBM_GETPOS, 0, 0), c.shown) << c.reported;
    }
}

// The posted key is handled only in the pause, which closes the window. The three calls after it
// then meet a window that no longer exists. Success is reported on purpose, so that only the
// closed window can hold back the shortcut and the launch.
void pressEscapeAndPause(InstallWindow& window) {
    PostMessageA(control(编辑框显示内容), WM_KEYDOWN, VK_ESCAPE, 0);
    window.pauseWithEvents(20);
    window.appendLogLine("after close");
    window.setProgress(50);
    window.hide();
    fake.succeeded = 1;
}

TEST_F(MainWindowTest, EscapeClosesTheWindowOnEitherPageBeforeInstalling) {
    for (bool installPage : {false, true}) {
        SCOPED_TRACE(installPage);
        TearDown();
        SetUp();
        HWND window = create();
        ShowWindow(window, SW_SHOW);
        if (installPage) click(按钮接受);
        // Posted, so nothing happens until the pause below dispatches it. The key goes to the
        // window on the licence page and to the path box inside the panel on the install page.
        PostMessageA(installPage ? control(编辑框路径) : window, WM_KEYDOWN, VK_ESCAPE, 0);
        underTest->pauseWithEvents(20);
        EXPECT_TRUE(underTest->closed());
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(quitQueued()) << "the event loop ends on it";
    }
}

// With no control focused, keys come to the window as system keys: Esc still closes it,
// Alt+Esc (bit 29: Alt is down) stays the system's.
TEST_F(MainWindowTest, EscapeWithoutAFocusedControlClosesAltEscapeDoesNot) {
    HWND window = create();
    ShowWindow(window, SW_SHOW);
    click(按钮接受);
    // Alt+Esc has to come first, since the plain Esc after it destroys the window.
    PostMessageA(window, WM_SYSKEYDOWN, VK_ESCAPE, 1 << 29);
    underTest->pauseWithEvents(20);
    EXPECT_FALSE(underTest->closed());
    PostMessageA(window, WM_SYSKEYDOWN, VK_ESCAPE, 0);
    underTest->pauseWithEvents(20);
    EXPECT_TRUE(underTest->closed());
    EXPECT_FALSE(IsWindow(window));
}

// The refuse button, on either page, asks the owner to end the program, and nothing else.
TEST_F(MainWindowTest, RefuseButtonAsksTheOwnerToEndTheProgram) {
    HWND window = create();
    click(按钮拒绝);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"loadSettings", "proposeTargetFolder", "endProgram"}));
    click(按钮接受);
    click(按钮拒绝);
    EXPECT_EQ(fake.calls.back(), "endProgram");
    // Two calls from creation and one endProgram for each of the two refuse clicks.
    EXPECT_EQ(fake.calls.size(), 4u) << "the cancel button installs nothing";
    EXPECT_TRUE(IsWindow(window)) << "the owner ends the program, not the window";
}

TEST_F(MainWindowTest, AltF4ClosesTheWindowFromAControl) {
    HWND window = create();
    ShowWindow(window, SW_SHOW);
    PostMessageA(control(按钮拒绝), WM_SYSKEYDOWN, VK_F4, 1 << 29);  // bit 29: Alt is down
    underTest->pauseWithEvents(20);
    EXPECT_TRUE(underTest->closed());
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(MainWindowTest, WindowClosedDuringTheInstallationIsNeverTouchedAndNothingLaunches) {
    HWND window = create();
    ShowWindow(window, SW_SHOW);
    click(按钮接受);
    fake.duringInstall = pressEscapeAndPause;
    click(按钮接受);
    EXPECT_FALSE(IsWindow(window));
    // No createShortcutAndLaunch follows, although the hook made the sequence report success.
    EXPECT_EQ(fake.calls.back(), "runInstallSequence");
    EXPECT_TRUE(quitQueued());
}

// A window that counts the messages dispatched to it.
int dispatched = 0;
// Counts WM_APP only, so messages that the system sends on its own do not disturb the count.
LRESULT CALLBACK countingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) ++dispatched;
    return DefWindowProcA(window, message, wParam, lParam);
}

// Tests pauseWithEvents on a MainWindow that was never created, with a separate message-only
// window as the receiver. That shows that the pause serves all windows of the thread and needs
// none of its own.
class PauseTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA counting = {};
        counting.lpfnWndProc = countingProc;
        counting.hInstance = GetModuleHandleA(nullptr);
        counting.lpszClassName = "gbsetup.test.Counting";
        // From the second test on the class is already registered and this call fails; the result
        // is ignored because the first registration stays in force.
        RegisterClassA(&counting);
        window_ = CreateWindowA("gbsetup.test.Counting", "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr, nullptr, nullptr);
        dispatched = 0;
    }
    void TearDown() override {
        DestroyWindow(window_);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND window_ = nullptr;
    MainWindow events_{fakeOwner};  // never created: no window of its own
};

TEST_F(PauseTest, ZeroOrNegativeReturnsAtOnceWithoutDispatching) {
    for (std::int32_t ms : {0, -1, INT32_MIN}) {
        PostMessageA(window_, WM_APP, 0, 0);
        const DWORD start = GetTickCount();
        events_.pauseWithEvents(ms);
        // Unsigned subtraction stays right even if the tick count wraps around to 0 in between.
        EXPECT_LT(GetTickCount() - start, 10u);
        EXPECT_EQ(dispatched, 0) << ms;
        MSG message;
        // Takes the undispatched message out, so that the next pass starts without it.
        PeekMessageA(&message, window_, WM_APP, WM_APP, PM_REMOVE);
    }
}

TEST_F(PauseTest, DispatchesQueuedEventsAndWaitsOutItsTime) {
    PostMessageA(window_, WM_APP, 0, 0);
    const DWORD start = GetTickCount();
    events_.pauseWithEvents(50);
    EXPECT_GE(GetTickCount() - start, 50u);
    EXPECT_EQ(dispatched, 1);
}

TEST_F(PauseTest, AQuitRequestAtTheHeadStaysQueuedAndTheTimeIsWaitedOut) {
    PostQuitMessage(0);
    PostMessageA(window_, WM_APP, 0, 0);
    const DWORD start = GetTickCount();
    events_.pauseWithEvents(50);
    EXPECT_GE(GetTickCount() - start, 50u);
    MSG message;
    // The quit request need not be the first message returned, so the queue is read until it turns
    // up or is empty. Whether the WM_APP message was dispatched is left open.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    bool quit = message.message == WM_QUIT;
    while (!quit && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) quit = message.message == WM_QUIT;
    EXPECT_TRUE(quit);
}

// The box starts at (107, 8) and is 400 by 300. A size of -1 counts as not given, so the right
// edge stays at 507. Moving left to 20 keeps the width and gives right 420. The last call keeps
// left, and 20 + 100 and 30 + 50 give right 120 and bottom 80.
TEST_F(MainWindowTest, MoveControlKeepsWhatIsNotGiven) {
    HWND window = create();
    HWND box = control(编辑框显示内容);
    moveControl(box, std::nullopt, std::nullopt, -1, -1);
    EXPECT_EQ(rectIn(box, window).right, 507);
    moveControl(box, 20, std::nullopt, std::nullopt, std::nullopt);
    RECT r = rectIn(box, window);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.right, 420);
    EXPECT_EQ(r.top, 8);
    moveControl(box, std::nullopt, 30, 100, 50);
    r = rectIn(box, window);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right, 120);
    EXPECT_EQ(r.bottom, 80);
}

}  // namespace
}  // namespace gbsetup
