// A horizontal slider: a handle bitmap moving over a track bitmap, value 0 at the left end.
#ifndef BRUMVEX_EDITOR_KIT_HORIZONTAL_SLIDER_H
#define BRUMVEX_EDITOR_KIT_HORIZONTAL_SLIDER_H

#include "editor/kit/control.h"

namespace brumvex {

class CHorizontalSlider : public CControl {
public:
    // minPos and maxPos: the handle's left edge at values 0 and 1, in frame coordinates. offset
    // moves the handle against the control's top-left corner vertically and the track bitmap.
    CHorizontalSlider(const CRect &size, CControlListener *listener, long tag, int minPos,
                      int maxPos, CBitmap *handle, CBitmap *background, CPoint offset = CPoint());

    void draw(CDrawContext &context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    void onMouseMoved(CPoint where, int buttons) override;
    void onMouseUp(CPoint where, int buttons) override;
    void onMouseCancel() override;
    bool onWheel(CPoint where, float distance, int buttons) override;
    // Up and Right raise the value by kWheelStep, Down and Left lower it; Shift is finer.
    bool onKeyDown(const CKeyEvent &event) override;

    // Where the handle is drawn for the current value (values outside 0..1 at the ends).
    CRect getHandleRect() const;

    // Shift-drag moves this many times finer; one wheel notch moves by kWheelStep.
    static constexpr float kFineFactor = 10.0f;
    static constexpr float kWheelStep = 0.01f;

private:
    float valueAt(float handleLeft) const;
    // The value moved by notches of kWheelStep (finer with Shift), as one gesture.
    void nudge(float notches, int modifiers);

    int minPos;
    int maxPos;
    CBitmap *handle;
    CPoint offset;
    // The drag moves the value by the pointer's distance from the anchor, at anchorScale pixels
    // per unit; a change of Shift re-anchors, so the handle never jumps.
    int anchorX = 0;
    float anchorValue = 0.0f;
    float anchorScale = 0.0f;
};

} // namespace brumvex

#endif
