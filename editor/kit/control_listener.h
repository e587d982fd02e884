// What a control reports to its owner: new values, the start and end of a gesture, hovering.
#ifndef BRUMVEX_EDITOR_KIT_CONTROL_LISTENER_H
#define BRUMVEX_EDITOR_KIT_CONTROL_LISTENER_H

namespace brumvex {

class CControl;
class CDrawContext;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    // The user moved the control to a new value (repeatedly while dragging).
    virtual void valueChanged(CDrawContext *context, CControl *control) = 0;
    // Around every gesture that may change the value: a press to its release, one wheel step.
    virtual void controlBeginEdit(CControl *control) { (void)control; }
    virtual void controlEndEdit(CControl *control) { (void)control; }
    virtual void controlEntered(CControl *control) { (void)control; }
    virtual void controlExited(CControl *control) { (void)control; }
};

} // namespace brumvex

#endif
