// Drawing of text labels.
#include "editor/kit/text_label.h"

#include <cstring>

namespace brumvex {

CTextLabel::CTextLabel(const CRect &size, const char *text, CBitmap *background)
    : CParamDisplay(size, background) {
    setText(text);
}

void CTextLabel::setText(const char *newText) {
    if (newText == nullptr)
        newText = "";
    char copy[kMaxTextBytes];
    std::strncpy(copy, newText, kMaxTextBytes - 1);
    // strncpy adds no terminator when newText has kMaxTextBytes − 1 bytes or more; this line
    // closes the copy.
    copy[kMaxTextBytes - 1] = 0;
    // Compared after the cut, so a long text set again unchanged marks nothing dirty.
    if (std::strcmp(copy, text) != 0) {
        std::memcpy(text, copy, sizeof text);
        setDirty(true);
    }
}

void CTextLabel::draw(CDrawContext &context) {
    drawBackground(context);
    // Only the sides move in by the inset; top and bottom stay the view's.
    const CRect inner(size.left + inset, size.top, size.right - inset, size.bottom);
    drawText(context, text, inner);
}

} // namespace brumvex
