// Where the editor's 40 controls sit on the panel, in the order they are created.
#ifndef BRUMVEX_EDITOR_EDITOR_LAYOUT_H
#define BRUMVEX_EDITOR_EDITOR_LAYOUT_H

#include "editor/kit/geometry.h"

namespace brumvex {

constexpr int kEditorParams = 34;
constexpr int kEditorControls = 40;

enum class ControlKind {
    WaveMenu,     // option menu of the bank's waveforms
    TargetMenu,   // option menu of the eight LFO targets
    Slider,       // normalised value 0..1
    RangeDisplay, // whole semitones of the slider it follows
    FineDisplay,  // cents of the slider it follows
};

struct ControlPlace {
    ControlKind kind;
    int parameter; // the tag, or for a display the parameter it follows
    int x;
    int y; // top-left corner on the panel
};

extern const ControlPlace kEditorLayout[kEditorControls];

// Bitmap resources and their sizes.
enum EditorBitmap : int {
    kBackgroundBitmap = 101,
    kMenuBitmap = 103,
    kSliderTrackBitmap = 104,
    kSliderHandleBitmap = 105,
    kDisplayBitmap = 106,
};
constexpr int kPanelWidth = 734;
constexpr int kPanelHeight = 328;
constexpr int kMenuWidth = 75;
constexpr int kMenuHeight = 14;
constexpr int kSliderWidth = 75;
constexpr int kSliderHeight = 14;
constexpr int kHandleWidth = 7;
constexpr int kDisplayWidth = 25;
constexpr int kDisplayHeight = 13;

// The window the panel leaves dark for the read-out of the slider under the pointer.
const CRect kReadoutRect(205, 280, 517, 298);

} // namespace brumvex

#endif
