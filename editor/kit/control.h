// A view with a value, a tag and a listener; the base of sliders, menus and value displays.
#ifndef BRUMVEX_EDITOR_KIT_CONTROL_H
#define BRUMVEX_EDITOR_KIT_CONTROL_H

#include "editor/kit/control_listener.h"
#include "editor/kit/view.h"

namespace brumvex {

class CBitmap;

class CControl : public CView {
public:
    CControl(const CRect &size, CControlListener *listener, long tag, CBitmap *background);

    // No drawing: the frame draws the control at the next idle when the value differs from the
    // one it last drew.
    virtual void setValue(float newValue) { value = newValue; }
    float getValue() const { return value; }
    long getTag() const { return tag; }
    CControlListener *getListener() const { return listener; }
    CBitmap *getBackground() const { return background; }

    bool isDirty() const override { return dirty || value != lastDrawnValue; }
    // Drawn: clean until the value changes. Not drawn: dirty whatever the value.
    void setDirty(bool state) override;
    // Asks for a redraw now when the value changed (the frame draws it before the next put).
    void update(CDrawContext *context);

    // Brackets a gesture for the listener, which tells the host (for its touch automation).
    void beginEdit();
    void endEdit();
    bool isEditing() const { return editing; }

    // The value a reset gesture restores: a double-click, or a click with Ctrl held.
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    static bool isResetClick(int buttons) {
        return (buttons & kLButton) && (buttons & (kDoubleClick | kControl));
    }
    // The default value as one gesture; nothing when the value is the default already.
    void resetToDefault();

    void onMouseEntered() override;
    void onMouseExited() override;

protected:
    // The value reported to the listener, as one gesture: begin, value, valueChanged, end.
    void changeValueInOneGesture(float newValue);
    // The listener learns the control's current value.
    void notifyValueChanged();

    CControlListener *listener;
    long tag;
    CBitmap *background;
    float value = 0.0f;
    float defaultValue = 0.0f;

private:
    float lastDrawnValue = 0.0f;
    bool dirty = true;
    bool editing = false;
};

} // namespace brumvex

#endif
