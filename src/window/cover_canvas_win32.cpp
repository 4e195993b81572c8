/*
 * Holds the picture's bytes until a paint needs them, then decodes them once, blends the result
 * onto the button-face colour and tiles it over the canvas. Messages reach the object through the
 * pointer that create passes to CreateWindowExA and WM_NCCREATE stores in the window data, so the
 * object must stay at its address while the window lives.
 */
#include "window/cover_canvas_win32.h"

#include "window/main_window_win32.h"
#include "window/web_page_win32.h"

namespace gbsetup {
namespace {

const char kCoverCanvasClass[] = "gbsetup.CoverCanvas";

// Transparent pixels take the canvas's background colour, so the tiles draw with plain copies.
void blendOntoBackground(Picture& picture) {
    const COLORREF background = GetSysColor(COLOR_BTNFACE);
    // Blue, green, red, as in bgra, so one index serves both.
    const unsigned backgroundRgb[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
    for (std::size_t i = 0; i + 3 < picture.bgra.size(); i += 4) {
        const unsigned alpha = picture.bgra[i + 3];
        for (int c = 0; c < 3; ++c) {
            // The 127 rounds to the nearest value: 200 at alpha 128 over 240 gives (25600 + 30480
            // + 127) / 255 = 220, where plain division would give 219.
            picture.bgra[i + c] =
                static_cast<std::uint8_t>((picture.bgra[i + c] * alpha + backgroundRgb[c] * (255 - alpha) + 127) / 255);
        }
        picture.bgra[i + 3] = 255;
    }
}

}  // namespace

HWND CoverCanvas::create(HWND parent, int id, int left, int top, int width, int height) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA canvasClass = {};
    canvasClass.lpfnWndProc = procedure;
    canvasClass.hInstance = instance;
    canvasClass.hCursor = LoadCursorA(nullptr, IDC_HAND);
    canvasClass.lpszClassName = kCoverCanvasClass;
    RegisterClassA(&canvasClass);  // fails harmlessly once registered
    canvas_ = CreateWindowExA(0, kCoverCanvasClass, nullptr, WS_CHILD | WS_VISIBLE, left, top, width, height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
    return canvas_;
}

void CoverCanvas::setPicture(ByteView bytes) {
    bytes_ = bytes.toBuffer();
    decoded_ = false;
    picture_ = Picture();
    // Needs the window from create: with a null handle InvalidateRect would redraw every window on
    // the screen.
    InvalidateRect(canvas_, nullptr, TRUE);
}

const Picture& CoverCanvas::picture() {
    if (!decoded_) {
        // Set before the attempt, so bytes that cannot be decoded are not tried again at each
        // paint.
        decoded_ = true;
        if (decodePicture(bytes_, picture_)) {
            blendOntoBackground(picture_);
        } else {
            picture_ = Picture();
        }
    }
    return picture_;
}

void CoverCanvas::paint(HDC dc) {
    RECT client;
    GetClientRect(canvas_, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const Picture& shown = picture();
    // An empty picture leaves the plain background; a zero size would also keep the loops below
    // from ever ending.
    if (shown.width <= 0 || shown.height <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = shown.width;
    info.bmiHeader.biHeight = -shown.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // The clip must not stay behind in a device context that WM_PRINTCLIENT's sender owns.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
    // A picture 100 wide on a canvas 250 wide is drawn at 0, 100 and 200, the last copy cut at the
    // edge.
    for (int top = 0; top < client.bottom; top += shown.height) {
        for (int left = 0; left < client.right; left += shown.width) {
            SetDIBitsToDevice(dc, left, top, shown.width, shown.height, 0, 0, 0, shown.height, shown.bgra.data(), &info,
                              DIB_RGB_COLORS);
        }
    }
    RestoreDC(dc, saved);
}

LRESULT CALLBACK CoverCanvas::procedure(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<CoverCanvas*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        // CreateWindowExA has not returned yet, and messages sent during creation may already need
        // the handle.
        created->canvas_ = canvas;
        SetWindowLongPtrA(canvas, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<CoverCanvas*>(GetWindowLongPtrA(canvas, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no object yet.
    if (!self) return DefWindowProcA(canvas, message, wParam, lParam);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            if (HDC dc = BeginPaint(canvas, &paint)) {
                self->paint(dc);
                EndPaint(canvas, &paint);
            }
            return 0;
        }
        case WM_PRINTCLIENT: self->paint(reinterpret_cast<HDC>(wParam)); return 0;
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

}  // namespace gbsetup
