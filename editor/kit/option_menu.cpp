// The option menu and its open list, drawn inside the frame above every control.
#include "editor/kit/option_menu.h"

#include <cmath>

#include "editor/kit/bitmap.h"
#include "editor/kit/frame.h"

namespace brumvex {

namespace {

constexpr int kTextInset = 5;
constexpr int kArrowWidth = 11;
// This column is kept at the left of every row for the check mark. Entry text always starts after
// it, so entries line up whether or not kCheckStyle is set.
constexpr int kCheckColumn = 16;
constexpr int kListPaddingRight = 10;
constexpr CColor kMenuFill{242, 242, 242, 0};
constexpr CColor kListFill{250, 250, 250, 0};
constexpr CColor kListBorder{70, 74, 80, 0};
constexpr CColor kHighlightFill{46, 104, 170, 0};
constexpr CColor kHighlightText{255, 255, 255, 0};
constexpr CColor kArrowColor{60, 64, 70, 0};
constexpr int kShadowAlpha = 90;

} // namespace

// The open list of a menu. It lives as the frame's modal view and tells the menu when it goes.
class OptionMenuList : public CView {
public:
    // The highlight starts on the menu's current entry, or on none (-1) when the value selects no
    // entry.
    OptionMenuList(COptionMenu *menu, const CRect &size)
        : CView(size), menu(menu), highlighted(menu->getCurrent()) {}
    // However the list is destroyed, this clears the menu's flag, so the menu never stays marked
    // open after its list is gone.
    ~OptionMenuList() override { menu->listOpen = false; }

    void draw(CDrawContext &context) override {
        const CRect list = listArea();
        // The shadow is two strips kShadow pixels thick, along the bottom and the right. They are
        // shifted by kShadow and drawn into the margin that listArea leaves out of size.
        context.blendRect(CRect(list.left + COptionMenu::kShadow, list.bottom, list.right,
                                list.bottom + COptionMenu::kShadow),
                          kBlackCColor, kShadowAlpha);
        context.blendRect(CRect(list.right, list.top + COptionMenu::kShadow,
                                list.right + COptionMenu::kShadow,
                                list.bottom + COptionMenu::kShadow),
                          kBlackCColor, kShadowAlpha);
        context.fillRect(list, kListFill);
        context.frameRect(list, kListBorder);
        context.setFont(menu->font);
        const int current = menu->getCurrent();
        for (int i = 0; i < menu->getNbEntries(); ++i) {
            const CRect row = rowRect(i);
            const bool lit = i == highlighted;
            if (lit)
                context.fillRect(row, kHighlightFill);
            context.setFontColor(lit ? kHighlightText : menu->fontColor);
            if (i == current && (menu->style & COptionMenu::kCheckStyle))
                context.drawString("\u2713",
                                   CRect(row.left, row.top, row.left + kCheckColumn, row.bottom));
            context.drawString(menu->getEntry(i),
                               CRect(row.left + kCheckColumn, row.top, row.right - 2, row.bottom),
                               CHoriTxtAlign::Left);
        }
    }

    bool onMouseDown(CPoint where, int buttons) override {
        (void)buttons;
        // A press outside the list closes it and is not handled here.
        if (!listArea().pointInside(where)) {
            menu->closeList();
            return false;
        }
        highlight(menu->entryAt(size, where));
        return true;
    }

    void onMouseMoved(CPoint where, int buttons) override {
        (void)buttons;
        highlight(menu->entryAt(size, where));
    }

    void onMouseUp(CPoint where, int buttons) override {
        (void)buttons;
        // The release of the press that opened the list lands on the menu and keeps it open.
        const int index = menu->entryAt(size, where);
        // A release between or outside the entries leaves the list open. choose destroys this
        // object, so nothing may touch its members after that call.
        if (index >= 0)
            menu->choose(index); // deletes this list
    }

    bool onWheel(CPoint where, float distance, int buttons) override {
        (void)where;
        (void)buttons;
        // A positive distance moves the highlight up, the same way the closed menu's wheel moves
        // the value.
        step(distance > 0.0f ? -1 : 1);
        return true;
    }

    bool onKeyDown(const CKeyEvent &event) override {
        switch (event.key) {
        case CVirtualKey::Escape:
            menu->closeList();
            return true;
        case CVirtualKey::Up:
            step(-1);
            return true;
        case CVirtualKey::Down:
            step(1);
            return true;
        case CVirtualKey::Home:
            highlight(0);
            return true;
        case CVirtualKey::End:
            highlight(menu->getNbEntries() - 1);
            return true;
        case CVirtualKey::Return:
            // Return with nothing highlighted only closes the list and changes no value.
            if (highlighted >= 0)
                menu->choose(highlighted); // deletes this list
            else
                menu->closeList();
            return true;
        default:
            return false;
        }
    }

private:
    CRect listArea() const {
        return CRect(size.left, size.top, size.right - COptionMenu::kShadow,
                     size.bottom - COptionMenu::kShadow);
    }
    CRect rowRect(int index) const {
        const CRect list = listArea();
        // Rows start one pixel inside the border. With kEntryHeight 14, row 2 starts 29 pixels
        // below the list's top.
        const int top = list.top + 1 + index * COptionMenu::kEntryHeight;
        return CRect(list.left + 1, top, list.right - 1, top + COptionMenu::kEntryHeight);
    }
    void highlight(int index) {
        if (index == highlighted)
            return;
        // Only the old and the new rows are redrawn. The old index is checked against the entry
        // count first.
        if (highlighted >= 0 && highlighted < menu->getNbEntries())
            frame->invalidRect(rowRect(highlighted));
        highlighted = index;
        if (highlighted >= 0)
            frame->invalidRect(rowRect(highlighted));
    }
    void step(int direction) {
        const int n = menu->getNbEntries();
        if (n == 0)
            return;
        // With no highlight, Down starts at the first entry and Up at the last. Otherwise the step
        // is clamped, so at an end highlight returns early and redraws nothing.
        int next = highlighted < 0 ? (direction > 0 ? 0 : n - 1) : highlighted + direction;
        if (next < 0)
            next = 0;
        if (next > n - 1)
            next = n - 1;
        highlight(next);
    }

    COptionMenu *menu;
    int highlighted;
};

COptionMenu::COptionMenu(const CRect &size, CControlListener *listener, long tag,
                         CBitmap *background, CBitmap *bgWhenClick, int style)
    : CParamDisplay(size, background, style), bgWhenClick(bgWhenClick) {
    // These are set after construction because CParamDisplay gives CControl no listener and a tag
    // of -1.
    this->listener = listener;
    this->tag = tag;
    horiAlign = CHoriTxtAlign::Left;
}

bool COptionMenu::addEntry(const char *text) {
    // A null text is stored as an empty entry. The call always succeeds.
    entries.emplace_back(text ? text : "");
    return true;
}

const char *COptionMenu::getEntry(int index) const {
    if (index < 0 || index >= getNbEntries())
        return nullptr;
    return entries[static_cast<size_t>(index)].c_str();
}

int COptionMenu::getCurrent() const {
    // The negated test rejects NaN and negative values. With 5 entries, 2.7 selects entry 2 and
    // 5.0 selects none (-1).
    if (!(value >= 0.0f) || value >= static_cast<float>(getNbEntries()))
        return -1;
    return static_cast<int>(std::floor(value));
}

void COptionMenu::draw(CDrawContext &context) {
    CBitmap *face = listOpen && bgWhenClick ? bgWhenClick : background;
    if (face && face->isLoaded())
        context.drawBitmap(*face, size);
    else
        context.fillRect(size, kMenuFill);
    const char *text = getEntry(getCurrent());
    // An out-of-range value shows no text. The text sits between the inset and the arrow column.
    drawText(context, text ? text : "",
             CRect(size.left + kTextInset, size.top, size.right - kArrowWidth, size.bottom));
    context.setFontColor(kArrowColor);
    context.drawString("\u25BE",
                       CRect(size.right - kArrowWidth, size.top, size.right - 1, size.bottom));
}

CRect COptionMenu::getListRect() const {
    int width = size.width();
    for (const std::string &entry : entries) {
        // Each entry needs the check column, its text, the padding and two border pixels. The list
        // is never narrower than the menu itself.
        const int w = kCheckColumn + font->textWidth(entry.c_str()) + kListPaddingRight + 2;
        if (w > width)
            width = w;
    }
    width += kShadow;
    // The height is the rows plus two border pixels plus the shadow: 5 entries give 5*14+2+2 = 74.
    const int height = getNbEntries() * kEntryHeight + 2 + kShadow;
    const int frameWidth = frame ? frame->getWidth() : size.right;
    const int frameHeight = frame ? frame->getHeight() : size.bottom + height;
    int top = size.bottom;
    // Take a frame 200 high, a menu from 150 to 166 and a list 74 high. Below the menu the list
    // would end at 240, so it goes above, at top 76. If above also leaves the frame, it is pinned
    // to the frame's bottom, and then to top 0 when it is taller than the frame.
    if (top + height > frameHeight)
        top = size.top - height;
    if (top < 0)
        top = frameHeight - height;
    if (top < 0)
        top = 0;
    int left = size.left;
    // The list moves left to keep its right edge inside the frame, but never past x 0.
    if (left + width > frameWidth)
        left = frameWidth - width;
    if (left < 0)
        left = 0;
    return CRect(left, top, left + width, top + height);
}

int COptionMenu::entryAt(const CRect &listRect, CPoint where) const {
    // Only the rows count, without the border or the shadow. A point 30 pixels below the rows' top
    // gives 30/14 = entry 2.
    const CRect rows(listRect.left + 1, listRect.top + 1, listRect.right - kShadow - 1,
                     listRect.top + 1 + getNbEntries() * kEntryHeight);
    if (!rows.pointInside(where))
        return -1;
    return (where.y - rows.top) / kEntryHeight;
}

void COptionMenu::openList() {
    // Without a frame, with the list already open, or with no entries, nothing opens.
    if (!frame || listOpen || getNbEntries() == 0)
        return;
    frame->setModalView(new OptionMenuList(this, getListRect()));
    listOpen = true;
    invalid();
}

void COptionMenu::closeList() {
    // The modal view is cleared only when one is there, but the flag is reset and the face redrawn
    // either way.
    if (frame && listOpen && frame->getModalView())
        frame->setModalView(nullptr);
    listOpen = false;
    invalid();
}

bool COptionMenu::onMouseDown(CPoint where, int buttons) {
    (void)where;
    if (!(buttons & kLButton))
        return false;
    if (isResetClick(buttons)) {
        // Any open list closes before the reset, so it is not left over a changed value.
        closeList();
        resetToDefault();
        return false;
    }
    openList();
    return true;
}

void COptionMenu::choose(int index) {
    closeList();
    // An out-of-range index only closes the list.
    if (index >= 0 && index < getNbEntries())
        changeValueInOneGesture(static_cast<float>(index));
}

void COptionMenu::step(int direction) {
    const int n = getNbEntries();
    if (n == 0 || direction == 0)
        return;
    const int current = getCurrent();
    // When the value selects no entry, any step lands on entry 0. At either end the clamped step
    // equals the current entry, so no gesture is sent.
    int next = current < 0 ? 0 : current + direction;
    if (next < 0)
        next = 0;
    if (next > n - 1)
        next = n - 1;
    if (next != current)
        changeValueInOneGesture(static_cast<float>(next));
}

bool COptionMenu::onWheel(CPoint where, float distance, int buttons) {
    (void)where;
    (void)buttons;
    // A zero distance changes nothing but still counts as handled.
    if (distance != 0.0f)
        step(distance > 0.0f ? -1 : 1);
    return true;
}

bool COptionMenu::onKeyDown(const CKeyEvent &event) {
    switch (event.key) {
    case CVirtualKey::Up:
    case CVirtualKey::Left:
        step(-1);
        return true;
    case CVirtualKey::Down:
    case CVirtualKey::Right:
        step(1);
        return true;
    default:
        return false;
    }
}

} // namespace brumvex
