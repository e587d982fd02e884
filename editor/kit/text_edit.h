// A one-line text field edited in place, over the text it changes: typed characters go to its
// end, Backspace takes the last, Return (or a click outside) keeps the text, Escape drops it. It
// lives as the frame's modal view, so every key and click reaches it first.
#ifndef BRUMVEX_EDITOR_KIT_TEXT_EDIT_H
#define BRUMVEX_EDITOR_KIT_TEXT_EDIT_H

#include <string>

#include "editor/kit/font.h"
#include "editor/kit/geometry.h"
#include "editor/kit/view.h"

namespace brumvex {

class CTextEdit;

class CTextEditListener {
public:
    virtual ~CTextEditListener() = default;
    // The field has closed (it is freed once this input returns); keep: Return or a click
    // outside, else Escape or the frame closing the field.
    virtual void textEditEnded(CTextEdit *edit, const char *text, bool keep) = 0;
};

class CTextEdit : public CView {
public:
    // At most maxBytes bytes of printable ASCII; a longer text is cut.
    CTextEdit(const CRect &size, const char *text, int maxBytes, CTextEditListener *listener);
    // Closed by the frame without Return or Escape: the listener hears of it as Escape.
    ~CTextEdit() override;

    void setFont(const FontFace *face) { font = face; }
    void setColors(CColor fill, CColor border, CColor text) {
        fillColor = fill;
        borderColor = border;
        textColor = text;
    }
    const char *getText() const { return text.c_str(); }
    int getMaxBytes() const { return maxBytes; }

    // Ends the edit as Return (keep) or Escape does.
    void end(bool keep);

    void draw(CDrawContext &context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    bool onKeyDown(const CKeyEvent &event) override;

    static constexpr int kTextInset = 4;

private:
    std::string text;
    int maxBytes;
    CTextEditListener *listener;
    const FontFace *font = &kNormalFont;
    CColor fillColor{250, 250, 250, 0};
    CColor borderColor{70, 74, 80, 0};
    CColor textColor{0, 0, 0, 0};
};

} // namespace brumvex

#endif
