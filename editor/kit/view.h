// Anything the frame draws and routes input to: a rectangle that draws itself and takes the mouse.
#ifndef BRUMVEX_EDITOR_KIT_VIEW_H
#define BRUMVEX_EDITOR_KIT_VIEW_H

#include <cstdint>

#include "editor/kit/geometry.h"

namespace brumvex {

class CDrawContext;
class CFrame;

// Mouse buttons and modifier keys held during an input event. kDoubleClick marks the press that
// completes a double-click (the window back-end decides, by the window system's clock and rules).
enum CButtonState : int {
    kLButton = 1 << 0,
    kMButton = 1 << 1,
    kRButton = 1 << 2,
    kShift = 1 << 3,
    kControl = 1 << 4,
    kAlt = 1 << 5,
    kDoubleClick = 1 << 6,
};

// The keys that are not characters, and Character for a typed one.
enum class CVirtualKey {
    Character,
    Escape,
    Return,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Backspace,
    Delete
};

// A key pressed: a virtual key, or key Character with a printable ASCII character (32..126), or
// 0 for a key the kit has no use for; modifiers are kShift, kControl and kAlt of CButtonState.
struct CKeyEvent {
    CVirtualKey key = CVirtualKey::Character;
    uint32_t character = 0;
    int modifiers = 0;
};

class CView {
public:
    explicit CView(const CRect &size) : size(size) {}
    CView(const CView &) = delete;
    CView &operator=(const CView &) = delete;
    virtual ~CView() = default;

    virtual void draw(CDrawContext &context) = 0;

    // Input in frame coordinates, on the window thread. A view that returns true from onMouseDown
    // gets the moves and the release of that press, wherever the pointer goes.
    virtual bool onMouseDown(CPoint where, int buttons) {
        (void)where;
        (void)buttons;
        return false;
    }
    virtual void onMouseMoved(CPoint where, int buttons) {
        (void)where;
        (void)buttons;
    }
    virtual void onMouseUp(CPoint where, int buttons) {
        (void)where;
        (void)buttons;
    }
    // The press ends without a release: the window closes or loses the pointer.
    virtual void onMouseCancel() {}
    // distance: wheel notches, positive away from the user.
    virtual bool onWheel(CPoint where, float distance, int buttons) {
        (void)where;
        (void)distance;
        (void)buttons;
        return false;
    }
    // A key pressed while the view is modal, holds the press, or lies under the pointer; true
    // when the view used it (the host then does not).
    virtual bool onKeyDown(const CKeyEvent &event) {
        (void)event;
        return false;
    }
    // The pointer came onto or left the view with no button down.
    virtual void onMouseEntered() {}
    virtual void onMouseExited() {}

    // Redrawn at the next idle, when its value differs from the one it last drew.
    virtual bool isDirty() const { return false; }
    virtual void setDirty(bool dirty) { (void)dirty; }

    const CRect &getViewSize() const { return size; }
    void setFrame(CFrame *owner) { frame = owner; }
    CFrame *getFrame() const { return frame; }
    // Asks the frame to draw the view again at the next idle.
    void invalid();

protected:
    CRect size;
    CFrame *frame = nullptr;
};

} // namespace brumvex

#endif
