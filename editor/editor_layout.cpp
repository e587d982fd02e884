// The panel layout: positions match the captions printed on the background bitmap.
#include "editor/editor_layout.h"

namespace brumvex {

const ControlPlace kEditorLayout[kEditorControls] = {
    {ControlKind::WaveMenu, 21, 81, 51},      {ControlKind::WaveMenu, 26, 203, 52},
    {ControlKind::WaveMenu, 30, 321, 53},     {ControlKind::TargetMenu, 3, 205, 185},
    {ControlKind::TargetMenu, 6, 323, 185},   {ControlKind::Slider, 2, 443, 182},
    {ControlKind::Slider, 0, 443, 241},       {ControlKind::Slider, 1, 443, 212},
    {ControlKind::Slider, 5, 205, 243},       {ControlKind::Slider, 4, 205, 214},
    {ControlKind::Slider, 8, 323, 243},       {ControlKind::Slider, 7, 323, 214},
    {ControlKind::Slider, 13, 563, 38},       {ControlKind::Slider, 14, 563, 54},
    {ControlKind::Slider, 15, 563, 70},       {ControlKind::Slider, 16, 563, 86},
    {ControlKind::Slider, 9, 564, 152},       {ControlKind::Slider, 10, 564, 168},
    {ControlKind::Slider, 11, 564, 184},      {ControlKind::Slider, 12, 564, 200},
    {ControlKind::Slider, 18, 443, 112},      {ControlKind::Slider, 17, 443, 54},
    {ControlKind::Slider, 19, 443, 83},       {ControlKind::Slider, 33, 575, 278},
    {ControlKind::Slider, 20, 81, 214},       {ControlKind::Slider, 25, 81, 244},
    {ControlKind::Slider, 29, 81, 273},       {ControlKind::Slider, 22, 81, 80},
    {ControlKind::Slider, 23, 81, 109},       {ControlKind::Slider, 24, 81, 138},
    {ControlKind::Slider, 27, 203, 81},       {ControlKind::Slider, 28, 203, 110},
    {ControlKind::Slider, 31, 321, 82},       {ControlKind::Slider, 32, 321, 111},
    {ControlKind::RangeDisplay, 22, 131, 66}, {ControlKind::RangeDisplay, 27, 253, 67},
    {ControlKind::RangeDisplay, 31, 371, 68}, {ControlKind::FineDisplay, 23, 131, 95},
    {ControlKind::FineDisplay, 28, 253, 96},  {ControlKind::FineDisplay, 32, 371, 97},
};

} // namespace brumvex
