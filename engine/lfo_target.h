// The LFO target codes and their names, in the order the editor offers them.
#pragma once

enum LfoTarget : int {
    kTargetOff = 0,
    kTargetOsc1Fm = 1,
    kTargetOsc1Vol = 2,
    kTargetOsc2Vol = 3,
    kTargetOsc3Vol = 4,
    kTargetOsc1Pitch = 5,
    kTargetOsc2Pitch = 6,
    kTargetOsc3Pitch = 7,
};

constexpr int kLfoTargetCount = 8;

// By code: what the display and the editor's menus show.
inline constexpr const char *kLfoTargetNames[kLfoTargetCount] = {
    "off",       "osc 1 fm",    "osc 1 vol",   "osc 2 vol",
    "osc 3 vol", "osc 1 pitch", "osc 2 pitch", "osc 3 pitch"};
