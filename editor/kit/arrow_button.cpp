// Drawing and clicks of the arrow button.
#include "editor/kit/arrow_button.h"

#include "editor/kit/draw_context.h"

namespace brumvex {

namespace {

// A raised key of the panel's dark grey, lit from the top left; pressed, it sinks.
constexpr CColor kFace{64, 69, 77, 0};
constexpr CColor kFacePressed{38, 42, 47, 0};
constexpr CColor kLight{104, 111, 122, 0};
constexpr CColor kDark{18, 20, 23, 0};
// The read-out window's text colour.
constexpr CColor kArrow{156, 226, 196, 0};

} // namespace

CArrowButton::CArrowButton(const CRect &size, CControlListener *listener, long tag,
                           Direction direction)
    : CControl(size, listener, tag, nullptr), direction(direction) {}

void CArrowButton::draw(CDrawContext &context) {
    context.fillRect(size, pressed ? kFacePressed : kFace);
    const CColor topLeft = pressed ? kDark : kLight;
    const CColor bottomRight = pressed ? kLight : kDark;
    context.fillRect(CRect(size.left, size.top, size.right, size.top + 1), topLeft);
    context.fillRect(CRect(size.left, size.top, size.left + 1, size.bottom), topLeft);
    context.fillRect(CRect(size.left, size.bottom - 1, size.right, size.bottom), bottomRight);
    context.fillRect(CRect(size.right - 1, size.top, size.right, size.bottom), bottomRight);
    // A solid triangle, its tip at the middle row, half as wide as tall; one pixel lower while
    // pressed.
    const int shift = pressed ? 1 : 0;
    const int half = (size.height() - 6) / 2;
    const int middle = size.top + size.height() / 2 + shift - (size.height() % 2 == 0 ? 1 : 0);
    const int centre = size.left + size.width() / 2 + shift;
    for (int column = 0; column <= half; ++column) {
        const int x =
            direction == Direction::Left ? centre - half / 2 + column : centre + half / 2 - column;
        const int extent = column;
        context.drawLine(CPoint{x, middle - extent}, CPoint{x, middle + extent}, kArrow);
    }
}

bool CArrowButton::onMouseDown(CPoint where, int buttons) {
    (void)where;
    // Every press counts, the second of a double-click too: quick clicks step quickly.
    if (!(buttons & kLButton))
        return false;
    setPressed(true);
    return true;
}

void CArrowButton::onMouseMoved(CPoint where, int buttons) {
    (void)buttons;
    setPressed(size.pointInside(where));
}

void CArrowButton::onMouseUp(CPoint where, int buttons) {
    (void)buttons;
    const bool clicked = pressed && size.pointInside(where);
    setPressed(false);
    if (clicked)
        notifyValueChanged();
}

void CArrowButton::onMouseCancel() {
    setPressed(false);
}

void CArrowButton::setPressed(bool state) {
    if (pressed == state)
        return;
    pressed = state;
    invalid();
}

} // namespace brumvex
