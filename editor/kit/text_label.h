// A display that shows a text of its own rather than a value.
#ifndef BRUMVEX_EDITOR_KIT_TEXT_LABEL_H
#define BRUMVEX_EDITOR_KIT_TEXT_LABEL_H

#include "editor/kit/param_display.h"

namespace brumvex {

class CTextLabel : public CParamDisplay {
public:
    explicit CTextLabel(const CRect &size, const char *text = "", CBitmap *background = nullptr);

    // Copied (cut to kMaxTextBytes − 1 bytes); the label is drawn again only when it changed.
    void setText(const char *newText);
    const char *getText() const { return text; }
    void draw(CDrawContext &context) override;

    // Columns kept free at the left and right edges.
    void setTextInset(int pixels) { inset = pixels; }

private:
    char text[kMaxTextBytes] = {};
    int inset = 0;
};

} // namespace brumvex

#endif
