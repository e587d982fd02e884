// What a window or the screen shows, read back with BitBlt, for the tests that look at windows.
#ifndef BRUMVEX_TESTS_SUPPORT_SCREEN_PIXELS_WIN32_H
#define BRUMVEX_TESTS_SUPPORT_SCREEN_PIXELS_WIN32_H

#include <windows.h>

#include <cstdint>
#include <vector>

// width x height pixels from (x, y) of the window's device context, or of the screen's for a null
// window: 0x00RRGGBB, row by row from the top.
std::vector<uint32_t> readPixels(HWND window, int x, int y, int width, int height);

#endif
