// A value shown as text on a background bitmap, through a conversion the owner chooses.
#ifndef BRUMVEX_EDITOR_KIT_PARAM_DISPLAY_H
#define BRUMVEX_EDITOR_KIT_PARAM_DISPLAY_H

#include "editor/kit/control.h"
#include "editor/kit/draw_context.h"

namespace brumvex {

class CParamDisplay : public CControl {
public:
    // Writes the text for a value; string holds kMaxTextBytes bytes.
    using StringConvert = void (*)(float value, char *string);
    static constexpr int kMaxTextBytes = 64;

    explicit CParamDisplay(const CRect &size, CBitmap *background = nullptr, int style = 0);

    void draw(CDrawContext &context) override;

    void setStringConvert(StringConvert convert) { stringConvert = convert; }
    void setFont(const FontFace *face) { font = face; }
    void setFontColor(CColor color) { fontColor = color; }
    void setHoriAlign(CHoriTxtAlign align) { horiAlign = align; }
    // The text drawn for the current value.
    void getText(char *string) const;

protected:
    // Background bitmap, or nothing (the frame's background shows through).
    void drawBackground(CDrawContext &context);
    void drawText(CDrawContext &context, const char *text, const CRect &rect);

    StringConvert stringConvert = nullptr;
    const FontFace *font;
    CColor fontColor = kBlackCColor;
    CHoriTxtAlign horiAlign = CHoriTxtAlign::Center;
    int style;
};

} // namespace brumvex

#endif
