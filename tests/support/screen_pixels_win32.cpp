// Pixels read back from a device context through a top-down 32-bit DIB section.
#include "tests/support/screen_pixels_win32.h"

// Copies a width x height rectangle from the window's device context into a bitmap it can read,
// then frees the bitmap and both device contexts.
std::vector<uint32_t> readPixels(HWND window, int x, int y, int width, int height) {
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height makes the DIB top-down, so row 0 of bits is the top row and the pixels
    // come out row by row from the top.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // BitBlt may be batched, so the flush makes the copy finish before bits is read.
    GdiFlush();
    std::vector<uint32_t> pixels;
    if (bits) {
        const auto *p = static_cast<const uint32_t *>(bits);
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        // The mask keeps the low three bytes, 0x00RRGGBB, and drops the top byte. The loop only
        // runs when CreateDIBSection gave bits.
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(p[i] & 0xFFFFFFu);
    }
    // The old bitmap goes back into the memory DC first, so the DIB section is no longer selected
    // when it is deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}
