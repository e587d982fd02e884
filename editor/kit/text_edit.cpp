// Drawing and keys of the in-place text field.
#include "editor/kit/text_edit.h"

#include "editor/kit/draw_context.h"
#include "editor/kit/frame.h"

namespace brumvex {

CTextEdit::CTextEdit(const CRect &size, const char *initial, int maxBytes,
                     CTextEditListener *listener)
    : CView(size), maxBytes(maxBytes > 0 ? maxBytes : 0), listener(listener) {
    for (const char *p = initial; p != nullptr && *p != 0; ++p) {
        if (static_cast<int>(text.size()) >= this->maxBytes)
            break;
        text.push_back(*p);
    }
}

CTextEdit::~CTextEdit() {
    // The frame closed the field some other way (the window went, another modal view came).
    if (listener) {
        CTextEditListener *told = listener;
        listener = nullptr;
        told->textEditEnded(this, text.c_str(), false);
    }
}

void CTextEdit::end(bool keep) {
    CTextEditListener *told = listener;
    listener = nullptr;
    if (frame && frame->getModalView() == this)
        frame->setModalView(nullptr); // kept alive until this input returns
    if (told)
        told->textEditEnded(this, text.c_str(), keep);
}

void CTextEdit::draw(CDrawContext &context) {
    context.fillRect(size, fillColor);
    context.frameRect(size, borderColor);
    context.setFont(font);
    context.setFontColor(textColor);
    const CRect inner(size.left + kTextInset, size.top + 1, size.right - kTextInset,
                      size.bottom - 1);
    // A text wider than the field shows its end, where the caret is.
    const int width = font->textWidth(text.c_str());
    const int caretRoom = 2;
    int x = inner.left;
    if (x + width + caretRoom > inner.right)
        x = inner.right - caretRoom - width;
    const CRect textRect(x, size.top, inner.right, size.bottom);
    const CRect saved = context.getClipRect();
    context.setClipRect(inner.intersection(saved));
    context.drawString(text.c_str(), textRect, CHoriTxtAlign::Left);
    // The caret: a bar as tall as the capitals and their descenders.
    const int caretX = x + width + 1;
    const int baseline = size.top + context.baselineIn(size.height());
    context.fillRect(CRect(caretX, baseline - font->ascent, caretX + 1, baseline + font->descent),
                     textColor);
    context.setClipRect(saved);
}

bool CTextEdit::onMouseDown(CPoint where, int buttons) {
    (void)buttons;
    if (size.pointInside(where))
        return true;
    end(true);
    return false;
}

bool CTextEdit::onKeyDown(const CKeyEvent &event) {
    switch (event.key) {
    case CVirtualKey::Return:
        end(true);
        return true;
    case CVirtualKey::Escape:
        end(false);
        return true;
    case CVirtualKey::Backspace:
        if (!text.empty()) {
            text.pop_back();
            invalid();
        }
        return true;
    case CVirtualKey::Character:
        if (event.character >= 32 && event.character <= 126 &&
            !(event.modifiers & (kControl | kAlt))) {
            if (static_cast<int>(text.size()) < maxBytes) {
                text.push_back(static_cast<char>(event.character));
                invalid();
            }
            return true;
        }
        return false;
    default:
        // Every other key stays with the field while it is open.
        return true;
    }
}

} // namespace brumvex
