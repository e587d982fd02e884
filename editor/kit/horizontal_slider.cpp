// Drawing and mouse handling of the horizontal slider.
#include "editor/kit/horizontal_slider.h"

#include <cmath>

#include "editor/kit/bitmap.h"
#include "editor/kit/draw_context.h"

namespace brumvex {

namespace {

float clampUnitValue(float v) {
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

constexpr CColor kTrackColor{90, 96, 104, 0};
constexpr CColor kHandleColor{210, 210, 210, 0};

} // namespace

CHorizontalSlider::CHorizontalSlider(const CRect &size, CControlListener *listener, long tag,
                                     int minPos, int maxPos, CBitmap *handle, CBitmap *background,
                                     CPoint offset)
    : CControl(size, listener, tag, background), minPos(minPos), maxPos(maxPos), handle(handle),
      offset(offset) {}

CRect CHorizontalSlider::getHandleRect() const {
    // Without a loaded handle bitmap, the handle is a plain bar 7 pixels wide and as tall as the
    // control.
    const int handleWidth = handle && handle->isLoaded() ? handle->getWidth() : 7;
    const int handleHeight = handle && handle->isLoaded() ? handle->getHeight() : size.height();
    const float v = clampUnitValue(value);
    // The handle's left edge is interpolated between minPos and maxPos and rounded. With minPos
    // 10, maxPos 110 and value 0.25, left is 35. Only offset.y moves the handle; offset.x is not
    // used here.
    const int left =
        minPos + static_cast<int>(std::lround(v * static_cast<float>(maxPos - minPos)));
    const int top = size.top + offset.y;
    return CRect(left, top, left + handleWidth, top + handleHeight);
}

void CHorizontalSlider::draw(CDrawContext &context) {
    if (background && background->isLoaded())
        context.drawBitmap(*background, size, offset);
    else
        context.fillRect(size, kTrackColor);
    const CRect handleRect = getHandleRect();
    if (handle && handle->isLoaded())
        context.drawBitmap(*handle, handleRect);
    else
        context.fillRect(handleRect, kHandleColor);
}

// This inverts getHandleRect's mapping: a left edge of 35 with minPos 10 and maxPos 110 gives
// 0.25. When maxPos is not above minPos, the result is always 0.
float CHorizontalSlider::valueAt(float handleLeft) const {
    const int range = maxPos - minPos;
    return range > 0 ? clampUnitValue((handleLeft - static_cast<float>(minPos)) /
                                      static_cast<float>(range))
                     : 0.0f;
}

bool CHorizontalSlider::onMouseDown(CPoint where, int buttons) {
    if (!(buttons & kLButton))
        return false;
    if (isResetClick(buttons)) {
        // A gesture of its own: the release that follows moves nothing.
        resetToDefault();
        return false;
    }
    // The edit begins before any jump to the pointer, so the jump and the drag that follows form
    // one gesture, which onMouseUp or onMouseCancel ends.
    beginEdit();
    const CRect handleRect = getHandleRect();
    // A press on the track puts the handle's middle under the pointer; a press on the handle
    // keeps it where it is, so that it follows the pointer without a jump.
    if (!handleRect.pointInside(where)) {
        // Subtracting half the handle width centres the handle on the pointer: with width 7 and
        // the pointer at x 60, the left edge goes to 57.
        const float v = valueAt(static_cast<float>(where.x - handleRect.width() / 2));
        if (v != value) {
            setValue(v);
            notifyValueChanged();
        }
    }
    // The anchor is taken after any jump, so the drag continues from the handle's new place. With
    // Shift, a 100-pixel range needs 1000 pixels of pointer travel for the full span.
    const float range = static_cast<float>(maxPos - minPos);
    anchorX = where.x;
    anchorValue = clampUnitValue(value);
    anchorScale = (buttons & kShift) ? range * kFineFactor : range;
    return true;
}

void CHorizontalSlider::onMouseMoved(CPoint where, int buttons) {
    if (!isEditing())
        return;
    const float range = static_cast<float>(maxPos - minPos);
    const float scale = (buttons & kShift) ? range * kFineFactor : range;
    // When Shift is pressed or released mid-drag, the drag re-anchors at the current value and
    // pointer, so the value carries on from where it is.
    if (scale != anchorScale) {
        anchorX = where.x;
        anchorValue = clampUnitValue(value);
        anchorScale = scale;
    }
    // A zero or reversed range would divide by zero or invert the drag, so the value is left
    // alone.
    if (scale <= 0.0f)
        return;
    // With anchorValue 0.5, anchorScale 100 and the pointer 20 pixels right of anchorX, the new
    // value is 0.7.
    const float v =
        clampUnitValue(anchorValue + static_cast<float>(where.x - anchorX) / anchorScale);
    if (v != value) {
        setValue(v);
        notifyValueChanged();
    }
}

void CHorizontalSlider::onMouseUp(CPoint where, int buttons) {
    // The release point counts as a last move before the gesture ends, so the value the pointer
    // reached after the last move event is not lost.
    onMouseMoved(where, buttons);
    endEdit();
}

void CHorizontalSlider::onMouseCancel() {
    endEdit();
}

void CHorizontalSlider::nudge(float notches, int modifiers) {
    const float step = (modifiers & kShift) ? kWheelStep / kFineFactor : kWheelStep;
    // The current value is clamped first, so an out-of-range value steps from the nearer end.
    // Without Shift one notch is 0.01; with Shift it is 0.001.
    const float v = clampUnitValue(clampUnitValue(value) + notches * step);
    if (v != value)
        changeValueInOneGesture(v);
}

bool CHorizontalSlider::onWheel(CPoint where, float distance, int buttons) {
    (void)where;
    nudge(distance, buttons);
    return true;
}

bool CHorizontalSlider::onKeyDown(const CKeyEvent &event) {
    switch (event.key) {
    case CVirtualKey::Up:
    case CVirtualKey::Right:
        nudge(1.0f, event.modifiers);
        return true;
    case CVirtualKey::Down:
    case CVirtualKey::Left:
        nudge(-1.0f, event.modifiers);
        return true;
    default:
        return false;
    }
}

} // namespace brumvex
