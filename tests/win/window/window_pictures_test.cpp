// The window icon from ICO bytes and the cover picture tiled on its canvas.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>

#include "package/owned_handle_win32.h"
#include "support/bytes.h"
#include "support/pictures.h"
#include "window/main_window_win32.h"

namespace gbsetup {
namespace {

using testing::iconDib;
using testing::iconFile;

// An icon file of 32-bit images of the given sizes.
ByteBuffer iconOfSizes(std::initializer_list<std::uint32_t> sizes) {
    // Each entry repeats the size and depth already given to iconDib, because the icon directory
    // states them apart from the image; the two must agree.
    std::vector<testing::IconEntry> entries;
    for (std::uint32_t size : sizes) entries.push_back({iconDib(size, 32, 0xFF2080C0), size, 32});
    return iconFile(1, entries).bytes;
}

// Gives 0 when the handle is no live icon, which the freeing test below relies on. GetIconInfo
// hands out copies of both bitmaps that the caller must delete, hence the owning wrappers. A
// black-and-white icon has no colour bitmap, so its mask is measured instead.
int iconWidth(HICON icon) {
    ICONINFO info = {};
    if (!GetIconInfo(icon, &info)) return 0;
    const OwnedGdiObject<HBITMAP> colour(info.hbmColor);
    const OwnedGdiObject<HBITMAP> mask(info.hbmMask);
    BITMAP bitmap = {};
    GetObjectA(colour.isValid() ? colour.get() : mask.get(), sizeof(bitmap), &bitmap);
    return bitmap.bmWidth;
}

// A 24-bit bottom-up BMP file whose pixel (x, y) has the colour pixelColour(x, y).
COLORREF pixelColour(int x, int y) { return RGB(x * 2, y % 256, 40 + y / 256); }

ByteBuffer bmpFile(int width, int height) {
    testing::ByteWriter pixels;
    // BMP rows run from the bottom up with each pixel as blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixelColour(x, y);
            pixels.u8(GetBValue(c)).u8(GetGValue(c)).u8(GetRValue(c));
        }
        while (pixels.bytes.size() % 4 != 0) pixels.u8(0);
    }
    return testing::bmpFile(width, height, 24, 0, {}, pixels.bytes);
}

// Gives the test's settings and does nothing else.
class SettingsOwner : public WindowOwner {
public:
    // Hands out a reference to the member, so create fills it before the window is made.
    const InstallerSettings& loadSettings(std::uint32_t) override { return settings; }
    Text proposeTargetFolder(const Text&) override { return Text(); }
    bool runInstallSequence(const Text&, InstallWindow&) override { return false; }
    void createShortcutAndLaunch(InstallWindow&) override {}
    void endProgram() override {}
    Text coverLink() override { return Text(); }
    InstallerSettings settings;
};
SettingsOwner settingsOwner;

// The window under test, made by WindowPicturesTest::create.
std::optional<MainWindow> underTest;
HWND mainWindow() { return underTest ? underTest->handle() : nullptr; }

class WindowPicturesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The window goes first, then whatever it left in the thread's queue is dropped
        // undispatched, so that the next window does not meet it. With no window the reset does
        // nothing, so tests may also call this between cases.
        underTest.reset();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND create(const InstallerSettings& settings) {
        settingsOwner.settings = settings;
        // An earlier window still held here is destroyed by emplace before the new one is
        // constructed.
        underTest.emplace(settingsOwner);
        EXPECT_TRUE(underTest->create());
        return underTest->handle();
    }
    // The canvas as it paints itself, read back pixel by pixel.
    std::vector<COLORREF> paintedCanvas() {
        HWND canvas = GetDlgItem(mainWindow(), 画板版权图片);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        // Made from the screen's context, since a fresh memory context holds a monochrome bitmap
        // and would give a monochrome one.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 94, 300);
        HGDIOBJ old = SelectObject(memory, bitmap);
        SendMessageA(canvas, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 300; ++y) {
            // Row by row, so pixel (x, y) lands at index y * 94 + x.
            for (int x = 0; x < 94; ++x) pixels.push_back(GetPixel(memory, x, y) & 0xFFFFFF);
        }
        // A bitmap still selected into a context cannot be deleted, so the old one goes back
        // first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return pixels;
    }
};

TEST_F(WindowPicturesTest, IconBytesGiveLargeAndSmallIconsAtTheirChosenSizes) {
    InstallerSettings settings;
    settings.iconBytes = iconOfSizes({16, 32});
    HWND window = create(settings);
    HICON large = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
    HICON small = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // The expected widths are the system's, not the file's 32 and 16, so this also holds where
    // display scaling asks for other sizes.
    EXPECT_EQ(iconWidth(large), GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(iconWidth(small), GetSystemMetrics(SM_CXSMICON));
}

// The icons and the controls' font are the window's own: they go with the window object.
TEST_F(WindowPicturesTest, IconsAndFontAreFreedWithTheWindowObject) {
    InstallerSettings settings;
    settings.iconBytes = iconOfSizes({16, 32});
    HWND window = create(settings);
    const HICON icons[] = {reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)),
                           reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0))};
    const HFONT font = reinterpret_cast<HFONT>(SendMessageA(GetDlgItem(window, 按钮接受), WM_GETFONT, 0, 0));
    LOGFONTA logical = {};
    ASSERT_NE(GetObjectA(font, sizeof(logical), &logical), 0);
    // Shows that the handles are live beforehand; otherwise the zeros after the reset would prove
    // nothing.
    for (HICON icon : icons) ASSERT_GT(iconWidth(icon), 0);
    underTest.reset();
    for (HICON icon : icons) EXPECT_EQ(iconWidth(icon), 0);
    EXPECT_EQ(GetObjectA(font, sizeof(logical), &logical), 0);
}

TEST_F(WindowPicturesTest, UnusableIconBytesLeaveTheDefaultIcon) {
    // This test program has no DEFAULT_ICON resource, so the default here is no icon at all.
    ByteBuffer truncated = iconOfSizes({32});
    // The directory of a one-image file takes 6 + 16 = 22 bytes, so 38 remain, fewer than the
    // image's 40-byte header.
    truncated.resize(60);
    // No bytes, a header announcing zero images, a cut-off image and a picture of another format.
    // Their sizes differ, so the traced size tells which case failed.
    for (const ByteBuffer& bytes : {ByteBuffer(), ByteBuffer{0, 0, 1, 0, 0, 0}, truncated, bmpFile(4, 4)}) {
        SCOPED_TRACE(bytes.size());
        TearDown();
        InstallerSettings settings;
        settings.iconBytes = bytes;
        HWND window = create(settings);
        EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_EQ(SendMessageA(window, WM_GETICON, ICON_SMALL, 0), 0);
    }
}

TEST_F(WindowPicturesTest, CoverIsTiledFromTheTopLeftAndClipped) {
    InstallerSettings settings;
    // One column narrower and three rows taller than the 94 by 300 canvas, so a single picture
    // shows both the repeat and the cut.
    settings.coverBytes = bmpFile(93, 303);
    create(settings);
    const std::vector<COLORREF> pixels = paintedCanvas();
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * 94 + x)]; };
    EXPECT_EQ(at(0, 0), pixelColour(0, 0));
    EXPECT_EQ(at(92, 0), pixelColour(92, 0));
    for (int y : {0, 150, 299}) {
        EXPECT_EQ(at(93, y), pixelColour(0, y)) << "the left column repeats at the right, row " << y;
    }
    // Row 299 has green 299 % 256 = 43; a picture aligned to the bottom would show its row 302
    // here, with green 46.
    EXPECT_EQ(at(50, 299), pixelColour(50, 299)) << "the last three rows are cut off";
}

TEST_F(WindowPicturesTest, UndecodableCoverLeavesTheBackground) {
    ByteBuffer damaged = bmpFile(93, 303);
    // Keeps the 14-byte file header and only 16 bytes of the 40-byte header after it.
    damaged.resize(30);
    for (const ByteBuffer& bytes : {ByteBuffer(), ByteBuffer{'B', 'M', 1, 2, 3, 4, 5}, damaged}) {
        SCOPED_TRACE(bytes.size());
        TearDown();
        InstallerSettings settings;
        settings.coverBytes = bytes;
        create(settings);
        const COLORREF background = GetSysColor(COLOR_BTNFACE);
        // ASSERT ends the test at the first wrong pixel instead of reporting up to 28200 of them.
        for (COLORREF pixel : paintedCanvas()) ASSERT_EQ(pixel, background);
    }
}

}  // namespace
}  // namespace gbsetup
