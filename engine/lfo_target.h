// The LFO target codes and their names, in the order the editor offers them.
#ifndef BRUMVEX_ENGINE_LFO_TARGET_H
#define BRUMVEX_ENGINE_LFO_TARGET_H

namespace brumvex {

// Codes 0 to 7, in this order.
enum LfoTarget : int {
    kTargetOff,
    kTargetOsc1Fm,
    kTargetOsc1Vol,
    kTargetOsc2Vol,
    kTargetOsc3Vol,
    kTargetOsc1Pitch,
    kTargetOsc2Pitch,
    kTargetOsc3Pitch,
};

constexpr int kLfoTargetCount = 8;

// By code: what the display and the editor's menus show.
inline constexpr const char *kLfoTargetNames[kLfoTargetCount] = {
    "off",       "osc 1 fm",    "osc 1 vol",   "osc 2 vol",
    "osc 3 vol", "osc 1 pitch", "osc 2 pitch", "osc 3 pitch"};

} // namespace brumvex

#endif
