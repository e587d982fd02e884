// The panel layout: positions match the captions printed on the background bitmap.
#include "editor/editor_layout.h"

namespace brumvex {

// Order matters: the editor creates its controls in this order, the five menus first, then the 29
// sliders, then the six displays, 40 in all. Each display follows the slider of the same parameter
// and sits on its top right corner, its right edge on the slider's and its bottom one pixel above
// the slider's top. For example, the Osc1Range slider at (81, 80) is 75 wide and ends at x 156;
// its display at (131, 66) is 25 wide and 13 high, so it ends at x 156 and y 79.
const ControlPlace kEditorLayout[kEditorControls] = {
    {ControlKind::Menu, Param::Osc1Wave, 81, 51},
    {ControlKind::Menu, Param::Osc2Wave, 203, 52},
    {ControlKind::Menu, Param::Osc3Wave, 321, 53},
    {ControlKind::Menu, Param::Lfo1Target, 205, 185},
    {ControlKind::Menu, Param::Lfo2Target, 323, 185},
    {ControlKind::Slider, Param::ChorusFreq, 443, 182},
    {ControlKind::Slider, Param::ChorusDepth, 443, 241},
    {ControlKind::Slider, Param::ChorusRange, 443, 212},
    {ControlKind::Slider, Param::Lfo1Freq, 205, 243},
    {ControlKind::Slider, Param::Lfo1Amount, 205, 214},
    {ControlKind::Slider, Param::Lfo2Freq, 323, 243},
    {ControlKind::Slider, Param::Lfo2Amount, 323, 214},
    {ControlKind::Slider, Param::FilterAttack, 563, 38},
    {ControlKind::Slider, Param::FilterDecay, 563, 54},
    {ControlKind::Slider, Param::FilterSustain, 563, 70},
    {ControlKind::Slider, Param::FilterRelease, 563, 86},
    {ControlKind::Slider, Param::Attack, 564, 152},
    {ControlKind::Slider, Param::Decay, 564, 168},
    {ControlKind::Slider, Param::Sustain, 564, 184},
    {ControlKind::Slider, Param::Release, 564, 200},
    {ControlKind::Slider, Param::FilterRes, 443, 112},
    {ControlKind::Slider, Param::FilterEnvAmt, 443, 54},
    {ControlKind::Slider, Param::FilterFreq, 443, 83},
    {ControlKind::Slider, Param::ShaperAmount, 575, 278},
    {ControlKind::Slider, Param::Osc1Volume, 81, 214},
    {ControlKind::Slider, Param::Osc2Volume, 81, 244},
    {ControlKind::Slider, Param::Osc3Volume, 81, 273},
    {ControlKind::Slider, Param::Osc1Range, 81, 80},
    {ControlKind::Slider, Param::Osc1Fine, 81, 109},
    {ControlKind::Slider, Param::Osc1FmAmount, 81, 138},
    {ControlKind::Slider, Param::Osc2Range, 203, 81},
    {ControlKind::Slider, Param::Osc2Fine, 203, 110},
    {ControlKind::Slider, Param::Osc3Range, 321, 82},
    {ControlKind::Slider, Param::Osc3Fine, 321, 111},
    {ControlKind::Display, Param::Osc1Range, 131, 66},
    {ControlKind::Display, Param::Osc2Range, 253, 67},
    {ControlKind::Display, Param::Osc3Range, 371, 68},
    {ControlKind::Display, Param::Osc1Fine, 131, 95},
    {ControlKind::Display, Param::Osc2Fine, 253, 96},
    {ControlKind::Display, Param::Osc3Fine, 371, 97},
};

} // namespace brumvex
