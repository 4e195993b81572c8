// The cover canvas: the package's picture tiled from the top-left corner, clipped at the
// canvas's edges; a click on it opens the owner's cover link.
#pragma once

#include <windows.h>

#include "package/byte_windows.h"
#include "window/picture.h"

namespace gbsetup {

class CoverCanvas {
public:
    CoverCanvas() = default;
    CoverCanvas(const CoverCanvas&) = delete;
    CoverCanvas& operator=(const CoverCanvas&) = delete;

    // Creates the canvas as the control `id` of the main window, whose window data holds its
    // owner. The canvas must not outlive this object.
    HWND create(HWND parent, int id, int left, int top, int width, int height);
    // The picture is decoded at the first paint and kept.
    void setPicture(ByteView bytes);

private:
    static LRESULT CALLBACK procedure(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam);
    const Picture& picture();
    void paint(HDC dc);

    HWND canvas_ = nullptr;
    ByteBuffer bytes_;
    bool decoded_ = false;
    Picture picture_;  // empty when the bytes could not be decoded
};

}  // namespace gbsetup
