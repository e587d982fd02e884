// Drawing of value displays.
#include "editor/kit/param_display.h"

#include <cstdio>

#include "editor/kit/bitmap.h"

namespace brumvex {

CParamDisplay::CParamDisplay(const CRect &size, CBitmap *background, int style)
    : CControl(size, nullptr, -1, background), font(&kNormalFont), style(style) {}

void CParamDisplay::getText(char *string) const {
    if (stringConvert) {
        // The buffer is emptied first, so a converter that writes nothing leaves empty text. The
        // last byte is forced to 0, so the text ends even if the converter fills the buffer.
        string[0] = 0;
        stringConvert(value, string);
        string[kMaxTextBytes - 1] = 0;
    } else {
        // Without a converter, the value is shown with two decimals: 0.5 becomes "0.50".
        std::snprintf(string, kMaxTextBytes, "%.2f", static_cast<double>(value));
    }
}

void CParamDisplay::drawBackground(CDrawContext &context) {
    if (background && background->isLoaded())
        context.drawBitmap(*background, size);
}

void CParamDisplay::drawText(CDrawContext &context, const char *text, const CRect &rect) {
    context.setFont(font);
    context.setFontColor(fontColor);
    context.drawString(text, rect, horiAlign);
}

void CParamDisplay::draw(CDrawContext &context) {
    drawBackground(context);
    // The buffer is the kMaxTextBytes that getText requires. The text is drawn across the whole
    // control with horiAlign.
    char text[kMaxTextBytes];
    getText(text);
    drawText(context, text, size);
}

} // namespace brumvex
