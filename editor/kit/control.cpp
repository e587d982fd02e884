// Value, dirtiness and gesture bookkeeping shared by every control.
#include "editor/kit/control.h"

#include "editor/kit/frame.h"

namespace brumvex {

// A view not yet added to a frame only records its state; nothing is marked for redraw.
void CView::invalid() {
    if (frame)
        frame->invalidRect(size);
}

CControl::CControl(const CRect &size, CControlListener *listener, long tag, CBitmap *background)
    : CView(size), listener(listener), tag(tag), background(background) {}

void CControl::setDirty(bool state) {
    dirty = state;
    // Marking clean records the value as drawn, so isDirty stays false until setValue changes it.
    if (!state)
        lastDrawnValue = value;
}

void CControl::update(CDrawContext *context) {
    (void)context;
    // Compares against the last drawn value, so calling this with an unchanged value costs no
    // redraw.
    if (isDirty())
        invalid();
}

void CControl::beginEdit() {
    if (editing)
        return;
    // The editing flag keeps nested begins and ends to one bracket for the listener.
    editing = true;
    if (listener)
        listener->controlBeginEdit(this);
}

void CControl::endEdit() {
    if (!editing)
        return;
    editing = false;
    if (listener)
        listener->controlEndEdit(this);
}

void CControl::notifyValueChanged() {
    if (listener)
        listener->valueChanged(frame ? &frame->getContext() : nullptr, this);
}

void CControl::changeValueInOneGesture(float newValue) {
    // valueChanged comes inside the bracket, so the host records the value as part of a touch.
    beginEdit();
    setValue(newValue);
    notifyValueChanged();
    endEdit();
}

void CControl::resetToDefault() {
    // An exact float comparison: any value other than the default starts a gesture.
    if (value != defaultValue)
        changeValueInOneGesture(defaultValue);
}

void CControl::onMouseEntered() {
    if (listener)
        listener->controlEntered(this);
}

void CControl::onMouseExited() {
    if (listener)
        listener->controlExited(this);
}

} // namespace brumvex
