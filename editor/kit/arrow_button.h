// A small push button showing a triangle that points left or right; a click (press and release
// on it) tells the listener through valueChanged, the value staying 0.
#ifndef BRUMVEX_EDITOR_KIT_ARROW_BUTTON_H
#define BRUMVEX_EDITOR_KIT_ARROW_BUTTON_H

#include "editor/kit/control.h"

namespace brumvex {

class CArrowButton : public CControl {
public:
    enum class Direction { Left, Right };

    CArrowButton(const CRect &size, CControlListener *listener, long tag, Direction direction);

    void draw(CDrawContext &context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    void onMouseMoved(CPoint where, int buttons) override;
    void onMouseUp(CPoint where, int buttons) override;
    void onMouseCancel() override;

    bool isPressed() const { return pressed; }

private:
    // A change of state asks for a redraw itself: the frame's idle, which asks every view
    // whether it is dirty, finds nothing of ours to look at.
    void setPressed(bool state);

    Direction direction;
    bool pressed = false;
};

} // namespace brumvex

#endif
