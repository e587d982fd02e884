// Double-click detection for window systems that report only presses (X11): two presses of the
// same button, close in time and place, make one double-click.
#ifndef BRUMVEX_EDITOR_KIT_DOUBLE_CLICK_H
#define BRUMVEX_EDITOR_KIT_DOUBLE_CLICK_H

#include <cstdint>

#include "editor/kit/geometry.h"

namespace brumvex {

class CDoubleClickDetector {
public:
    // The usual desktop defaults: GTK's 400 ms, a few pixels of hand tremor.
    static constexpr uint32_t kMaxIntervalMs = 400;
    static constexpr int kMaxDistance = 4;

    // A press of button at where, at time ms on the window system's clock (which wraps around);
    // true when it completes a double-click. The press after a double-click starts afresh, so a
    // triple click is one double-click and a single press.
    bool press(CPoint where, int button, uint32_t timeMs) {
        const bool isDouble =
            armed && button == lastButton && timeMs - lastTime <= kMaxIntervalMs &&
            distance(where.x, last.x) <= kMaxDistance && distance(where.y, last.y) <= kMaxDistance;
        armed = !isDouble;
        last = where;
        lastButton = button;
        lastTime = timeMs;
        return isDouble;
    }
    // A press elsewhere in between, or the pointer leaving, ends the chance of a double-click.
    void reset() { armed = false; }

private:
    static int distance(int a, int b) { return a > b ? a - b : b - a; }

    bool armed = false;
    CPoint last;
    int lastButton = 0;
    uint32_t lastTime = 0;
};

} // namespace brumvex

#endif
