// The cover canvas: the package's picture tiled from the top-left corner, clipped at the
// canvas's edges; a click on it opens the maker's web page.
#include <windows.h>

#include "window/main_window_win32.h"
#include "window/picture.h"
#include "window/window_services_win32.h"

namespace gbsetup {
namespace {

const char kCoverCanvasClass[] = "gbsetup.CoverCanvas";

struct CoverPicture {
    ByteBuffer bytes;
    bool decoded = false;
    Picture picture;  // empty when the bytes could not be decoded
};

CoverPicture cover;

// Transparent pixels take the canvas's background colour, so the tiles draw with plain copies.
void blendOntoBackground(Picture& picture) {
    const COLORREF background = GetSysColor(COLOR_BTNFACE);
    const unsigned backgroundRgb[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (std::size_t i = 0; i + 3 < picture.bgra.size(); i += 4) {
        const unsigned alpha = picture.bgra[i + 3];
        for (int c = 0; c < 3; ++c) {
            picture.bgra[i + c] =
                static_cast<std::uint8_t>((picture.bgra[i + c] * alpha + backgroundRgb[c] * (255 - alpha) + 127) / 255);
        }
        picture.bgra[i + 3] = 255;
    }
}

const Picture& coverPicture() {
    if (!cover.decoded) {
        cover.decoded = true;
        if (decodePicture(cover.bytes, cover.picture)) {
            blendOntoBackground(cover.picture);
        } else {
            cover.picture = Picture();
        }
    }
    return cover.picture;
}

void paintCover(HWND canvas, HDC dc) {
    RECT client;
    GetClientRect(canvas, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const Picture& picture = coverPicture();
    if (picture.width <= 0 || picture.height <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    for (int top = 0; top < client.bottom; top += picture.height) {
        for (int left = 0; left < client.right; left += picture.width) {
            SetDIBitsToDevice(dc, left, top, picture.width, picture.height, 0, 0, 0, picture.height,
                              picture.bgra.data(), &info, DIB_RGB_COLORS);
        }
    }
    RestoreDC(dc, saved);
}

LRESULT CALLBACK coverCanvasProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            if (HDC dc = BeginPaint(canvas, &paint)) {
                paintCover(canvas, dc);
                EndPaint(canvas, &paint);
            }
            return 0;
        }
        case WM_PRINTCLIENT: paintCover(canvas, reinterpret_cast<HDC>(wParam)); return 0;
        case WM_ERASEBKGND: return 1;  // WM_PAINT fills the whole canvas
        case WM_LBUTTONUP:
            // The main window keeps its owner in its window data.
            if (auto* owner = reinterpret_cast<WindowOwner*>(GetWindowLongPtrA(GetParent(canvas), GWLP_USERDATA))) {
                openWebPage(owner->coverLink());
            }
            return 0;
        default: return DefWindowProcA(canvas, message, wParam, lParam);
    }
}

}  // namespace

const char* registerCoverCanvasClass(HINSTANCE instance) {
    WNDCLASSA canvasClass = {};
    canvasClass.lpfnWndProc = coverCanvasProc;
    canvasClass.hInstance = instance;
    canvasClass.hCursor = LoadCursorA(nullptr, IDC_HAND);
    canvasClass.lpszClassName = kCoverCanvasClass;
    RegisterClassA(&canvasClass);
    return kCoverCanvasClass;
}

void setCoverPicture(HWND canvas, ByteView bytes) {
    cover = CoverPicture();
    cover.bytes = bytes.toBuffer();
    InvalidateRect(canvas, nullptr, TRUE);
}

}  // namespace gbsetup
