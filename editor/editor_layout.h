// Where the editor's 40 controls sit on the panel, in the order they are created.
#ifndef BRUMVEX_EDITOR_EDITOR_LAYOUT_H
#define BRUMVEX_EDITOR_EDITOR_LAYOUT_H

#include "editor/kit/geometry.h"
#include "instrument/parameter_table.h"

namespace brumvex {

// A control for every parameter, and a range and a fine display for every oscillator.
constexpr int kEditorControls = kNumParams + 2 * kOscillatorCount;

enum class ControlKind {
    Menu,    // option menu of a selection's entries: the bank's waveforms or the LFO targets
    Slider,  // normalised value 0..1
    Display, // the natural value of the slider it follows, in whole units: semitones or cents
};

struct ControlPlace {
    ControlKind kind;
    Param parameter; // the control's, or for a display the one it follows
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

// The window the panel leaves dark for the read-out of the slider under the pointer, which shows
// the program otherwise; a click there opens the program list, a double-click renames.
const CRect kReadoutRect(205, 280, 517, 298);
// The previous and next program buttons on the plate either side of the read-out window.
const CRect kPreviousProgramRect(187, 281, 200, 297);
const CRect kNextProgramRect(522, 281, 535, 297);
// The program list: eight columns of sixteen programs above the read-out window, its shadow
// included, leaving the window in view.
constexpr int kProgramListColumns = 8;
constexpr int kProgramListRows = 16;
const CRect kProgramListRect(12, 48, 724, 277);

} // namespace brumvex

#endif
