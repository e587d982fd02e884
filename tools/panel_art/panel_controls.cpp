// Prints the editor's controls as make_panel_art.py reads them, one a line, tab-separated:
//
//   panel   WIDTH HEIGHT
//   readout LEFT TOP RIGHT BOTTOM
//   menu|slider|display LEFT TOP WIDTH HEIGHT NAME
//
// NAME is the parameter's name in the parameter table, the one hosts store and show on their
// automation lanes, so the labels the artwork prints come from the same table as the read-out.
#include <cstdio>

#include "editor/editor_layout.h"
#include "instrument/parameter_table.h"

int main() {
    using namespace brumvex;
    std::printf("panel\t%d\t%d\n", kPanelWidth, kPanelHeight);
    std::printf("readout\t%d\t%d\t%d\t%d\n", kReadoutRect.left, kReadoutRect.top,
                kReadoutRect.right, kReadoutRect.bottom);
    for (const ControlPlace &place : kEditorLayout) {
        const char *kind = "slider";
        int width = kSliderWidth;
        int height = kSliderHeight;
        if (place.kind == ControlKind::Menu) {
            kind = "menu";
            width = kMenuWidth;
            height = kMenuHeight;
        } else if (place.kind == ControlKind::Display) {
            kind = "display";
            width = kDisplayWidth;
            height = kDisplayHeight;
        }
        std::printf("%s\t%d\t%d\t%d\t%d\t%s\n", kind, place.x, place.y, width, height,
                    parameterInfo(place.parameter).name);
    }
    return 0;
}
