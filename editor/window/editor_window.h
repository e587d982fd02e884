// The seam between the editor and a window system: a child window of the host's window that shows
// the frame's pixels and hands its input to the frame. One implementation per platform. The window
// works in its own pixels, the frame's buffer pixels; the frame maps them to panel pixels.
#ifndef BRUMVEX_EDITOR_WINDOW_EDITOR_WINDOW_H
#define BRUMVEX_EDITOR_WINDOW_EDITOR_WINDOW_H

#include <cstdint>
#include <memory>

namespace brumvex {

class CFrame;
struct CRect;

// Every operation runs on the host's window thread, the one that calls effEditOpen, effEditIdle
// and effEditClose.
class EditorWindow {
public:
    EditorWindow() = default;
    EditorWindow(const EditorWindow &) = delete;
    EditorWindow &operator=(const EditorWindow &) = delete;
    virtual ~EditorWindow() = default;

    // Creates and shows the window inside parent (the host's window handle). False, with
    // nothing left behind, when the parent is not a window or the window system cannot be
    // reached.
    virtual bool open(void *parent, int width, int height) = 0;
    // Destroys the window; nothing when not open.
    virtual void close() = 0;
    // Hands waiting input to the frame, and asks it to redraw what the window system lost;
    // never waits.
    virtual void pumpEvents(CFrame &frame) = 0;
    // Shows these rectangles of the panel (in panel pixels, as the frame lists them).
    virtual void put(const CFrame &frame, const CRect *rects, int count) = 0;
    // The window system's handle of the window while open (an X11 Window, a Win32 HWND), else
    // 0: hosts that embed a plug-in's window by its handle (LV2) ask for it.
    virtual uintptr_t nativeHandle() const { return 0; }
    // The scale the screen asks of the panel, asked of a window not yet open: 2 on a HiDPI
    // screen, else 1. X11: the Xft.dpi resource (what desktops set for their scaling) at 144 or
    // more. Windows: the DPI of parent (the host's window handle, or null before there is one,
    // for the system's) at 144 or more, as Windows reports it to the host's process: a host that
    // is not DPI-aware gets 96, and Windows enlarges its windows itself.
    virtual int screenScale(void *parent) const {
        (void)parent;
        return 1;
    }
};

using EditorWindowFactory = std::unique_ptr<EditorWindow> (*)();

// The window of the platform the plug-in was built for.
std::unique_ptr<EditorWindow> createPlatformWindow();

} // namespace brumvex

#endif
