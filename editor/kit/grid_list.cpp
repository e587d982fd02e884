// Drawing and input of the grid list, in the colours of the option menus' lists.
#include "editor/kit/grid_list.h"

#include <cstdio>

#include "editor/kit/draw_context.h"
#include "editor/kit/frame.h"

namespace brumvex {

namespace {

constexpr CColor kListFill{250, 250, 250, 0};
constexpr CColor kListBorder{70, 74, 80, 0};
constexpr CColor kGridLine{226, 228, 232, 0};
constexpr CColor kTitleFill{50, 54, 60, 0};
constexpr CColor kTitleText{156, 226, 196, 0};
constexpr CColor kText{0, 0, 0, 0};
constexpr CColor kLabelText{120, 124, 132, 0};
constexpr CColor kCurrentFill{214, 228, 244, 0};
constexpr CColor kCurrentMark{46, 104, 170, 0};
constexpr CColor kHighlightFill{46, 104, 170, 0};
constexpr CColor kHighlightText{255, 255, 255, 0};
constexpr CColor kHighlightLabel{190, 210, 236, 0};
// Opacity of the shadow strips, on blendRect's 0..255 scale.
constexpr int kShadowAlpha = 90;
// kCellInset is the gap from a cell's left edge to its label, kLabelGap the gap between the label
// column and the name.
constexpr int kCellInset = 4;
constexpr int kLabelGap = 4;

// The longest start of text, in whole characters, that fits width pixels, into out (bytes long):
// a name cut mid-letter reads as another letter.
void fitText(const FontFace &font, const char *text, int width, char *out, size_t bytes) {
    size_t kept = 0;
    const char *p = text;
    while (*p != 0) {
        const char *next = p;
        nextCodepoint(next);
        // length always ends on a code point, since p steps by whole sequences; the + 1 keeps room
        // for the terminator, so with bytes 128 at most 127 bytes are kept.
        const size_t length = static_cast<size_t>(next - text);
        if (length + 1 > bytes)
            break;
        char candidate[256];
        std::snprintf(candidate, sizeof candidate, "%.*s", static_cast<int>(length), text);
        // Each longer start is measured whole, because textWidth kerns and rounds over the whole
        // text.
        if (font.textWidth(candidate) > width)
            break;
        kept = length;
        p = next;
    }
    std::snprintf(out, bytes, "%.*s", static_cast<int>(kept), text);
}

} // namespace

// Zero or negative counts become 1, so the grid has at least one cell.
CGridList::CGridList(const CRect &size, int columns, int rows, CGridListListener *listener)
    : CView(size), columns(columns > 0 ? columns : 1), rows(rows > 0 ? rows : 1),
      listener(listener) {}

void CGridList::addEntry(const char *label, const char *text) {
    // Null strings are stored empty.
    entries.push_back(Entry{label ? label : "", text ? text : ""});
}

void CGridList::setText(int index, const char *text) {
    // An index outside the entries is ignored.
    if (index < 0 || index >= getNbEntries())
        return;
    entries[static_cast<size_t>(index)].text = text ? text : "";
    invalid();
}

void CGridList::setCurrent(int index) {
    // Anything out of range means no current entry (-1); the highlight starts on the current
    // entry.
    current = index >= 0 && index < getNbEntries() ? index : -1;
    highlighted = current;
}

CRect CGridList::listArea() const {
    // The right and bottom kShadow pixels of the view are left for the shadow.
    return CRect(size.left, size.top, size.right - kShadow, size.bottom - kShadow);
}

CRect CGridList::titleRect() const {
    const CRect list = listArea();
    // Inside the one-pixel border, kTitleHeight rows tall.
    return CRect(list.left + 1, list.top + 1, list.right - 1, list.top + 1 + kTitleHeight);
}

CRect CGridList::cellRect(int index) const {
    // Indexes outside the grid give an empty rectangle, which invalidRect drops and draw skips.
    if (index < 0 || index >= columns * rows)
        return CRect();
    const CRect list = listArea();
    const int cellsLeft = list.left + 1;
    const int cellsWidth = list.width() - 2;
    // Entries fill the grid column by column: with rows 8, index 10 lies in column 1, row 2.
    const int column = index / rows;
    const int row = index % rows;
    // The columns share the width, the first ones a pixel wider when it does not divide.
    const int left = cellsLeft + column * cellsWidth / columns;
    // Each edge is rounded down: for cellsWidth 100 and 3 columns the edges fall at 0, 33, 66 and
    // 100, widths 33, 33 and 34.
    const int right = cellsLeft + (column + 1) * cellsWidth / columns;
    const int top = titleRect().bottom + row * kCellHeight;
    return CRect(left, top, right, top + kCellHeight);
}

int CGridList::entryAt(CPoint where) const {
    const CRect list = listArea();
    const int top = titleRect().bottom;
    if (where.x < list.left + 1 || where.x >= list.right - 1 || where.y < top ||
        where.y >= top + rows * kCellHeight)
        return -1;
    const int cellsWidth = list.width() - 2;
    const int column = (where.x - list.left - 1) * columns / cellsWidth;
    int index = column * rows + (where.y - top) / kCellHeight;
    // The integer split of the width can put a border column in the neighbour.
    if (!cellRect(index).pointInside(where)) {
        // For cellsWidth 100 and 3 columns, offset 33 estimates column 33 * 3 / 100 = 0, but
        // column 0 ends at 33, so this scan finds column 1.
        for (int c = column - 1; c <= column + 1; ++c) {
            const int i = c * rows + (where.y - top) / kCellHeight;
            if (c >= 0 && c < columns && cellRect(i).pointInside(where))
                index = i;
        }
    }
    // Cells past the last entry count as no entry.
    return index < getNbEntries() ? index : -1;
}

void CGridList::draw(CDrawContext &context) {
    const CRect list = listArea();
    // Two strips offset by kShadow, below and to the right of the list, blended before the list is
    // filled.
    context.blendRect(CRect(list.left + kShadow, list.bottom, list.right, list.bottom + kShadow),
                      kBlackCColor, kShadowAlpha);
    context.blendRect(
        CRect(list.right, list.top + kShadow, list.right + kShadow, list.bottom + kShadow),
        kBlackCColor, kShadowAlpha);
    context.fillRect(list, kListFill);
    context.frameRect(list, kListBorder);

    // The title strip: the highlighted entry in full, or the list's title.
    const CRect strip = titleRect();
    context.fillRect(strip, kTitleFill);
    context.setFont(font);
    context.setFontColor(kTitleText);
    const CRect titleText(strip.left + kCellInset + 2, strip.top, strip.right - kCellInset,
                          strip.bottom);
    if (highlighted >= 0 && highlighted < getNbEntries()) {
        const Entry &e = entries[static_cast<size_t>(highlighted)];
        char line[160];
        std::snprintf(line, sizeof line, "%s  %s", e.label.c_str(), e.text.c_str());
        context.drawString(line, titleText, CHoriTxtAlign::Left);
    } else {
        context.drawString(title.c_str(), titleText, CHoriTxtAlign::Left);
    }

    // Faint lines between the columns.
    for (int c = 1; c < columns; ++c) {
        // Each line lies on the left edge of a column's first cell.
        const int x = cellRect(c * rows).left;
        context.fillRect(CRect(x, strip.bottom, x + 1, list.bottom - 1), kGridLine);
    }

    // Names start after the width of the first entry's label, in every row alike.
    const int labelWidth = getNbEntries() > 0 ? font->textWidth(entries[0].label.c_str()) : 0;
    for (int i = 0; i < getNbEntries(); ++i) {
        const CRect cell = cellRect(i);
        // Cells outside the clip are skipped.
        if (cell.isEmpty() || !cell.intersects(context.getClipRect()))
            continue;
        const bool lit = i == highlighted;
        if (lit) {
            context.fillRect(cell, kHighlightFill);
        } else if (i == current) {
            // The current entry gets a light fill from its second column and a two-pixel mark at
            // its left edge.
            context.fillRect(CRect(cell.left + 1, cell.top, cell.right, cell.bottom), kCurrentFill);
            context.fillRect(CRect(cell.left + 1, cell.top, cell.left + 3, cell.bottom),
                             kCurrentMark);
        }
        const Entry &e = entries[static_cast<size_t>(i)];
        const CRect text(cell.left + kCellInset, cell.top, cell.right - 2, cell.bottom);
        context.setFontColor(lit ? kHighlightLabel : kLabelText);
        context.drawString(e.label.c_str(), text, CHoriTxtAlign::Left);
        context.setFontColor(lit ? kHighlightText : kText);
        const CRect name(text.left + labelWidth + kLabelGap, text.top, text.right, text.bottom);
        char shown[128];
        // The name is cut to the whole characters that fit its width.
        fitText(*font, e.text.c_str(), name.width(), shown, sizeof shown);
        context.drawString(shown, name, CHoriTxtAlign::Left);
    }
}

void CGridList::highlight(int index) {
    if (index == highlighted)
        return;
    // Old cell, new cell and title strip are redrawn, since the title shows the highlighted entry;
    // -1 gives an empty rectangle, so nothing is invalidated for it.
    if (frame) {
        frame->invalidRect(cellRect(highlighted));
        frame->invalidRect(cellRect(index));
        frame->invalidRect(titleRect());
    }
    highlighted = index;
}

void CGridList::move(int by) {
    const int n = getNbEntries();
    if (n == 0)
        return;
    // With nothing highlighted a forward step starts at the first entry and a backward one at the
    // last; steps stop at the ends: with 10 entries, rows 8 and entry 8 lit, Right gives 16, held
    // at 9.
    int next = highlighted < 0 ? (by > 0 ? 0 : n - 1) : highlighted + by;
    if (next < 0)
        next = 0;
    if (next > n - 1)
        next = n - 1;
    highlight(next);
}

void CGridList::close() {
    // Only the frame's current modal view closes; the frame keeps it alive until this input
    // returns.
    if (frame && frame->getModalView() == this)
        frame->setModalView(nullptr); // kept alive until this input returns
}

void CGridList::choose(int index) {
    if (index < 0 || index >= getNbEntries())
        return;
    // The listener is read before close and told after it, so it hears the choice with the list
    // already closed.
    CGridListListener *told = listener;
    close();
    if (told)
        told->gridListChosen(this, index);
}

bool CGridList::onMouseDown(CPoint where, int buttons) {
    (void)buttons;
    // A press outside the list, shadow included, closes it and returns false so the frame captures
    // nothing.
    if (!listArea().pointInside(where)) {
        close();
        return false;
    }
    // Over the title strip or an empty cell this clears the highlight; true makes the frame send
    // the moves and the release here.
    highlight(entryAt(where));
    return true;
}

void CGridList::onMouseMoved(CPoint where, int buttons) {
    (void)buttons;
    const int index = entryAt(where);
    // Positions off the entries keep the last highlight.
    if (index >= 0)
        highlight(index);
}

void CGridList::onMouseUp(CPoint where, int buttons) {
    (void)buttons;
    // The release of the press that opened the list lands outside it and keeps it open.
    const int index = entryAt(where);
    if (index >= 0)
        choose(index);
}

bool CGridList::onWheel(CPoint where, float distance, int buttons) {
    (void)where;
    (void)buttons;
    // A positive distance moves one entry up, a negative one down; the wheel is always taken.
    if (distance != 0.0f)
        move(distance > 0.0f ? -1 : 1);
    return true;
}

bool CGridList::onKeyDown(const CKeyEvent &event) {
    switch (event.key) {
    case CVirtualKey::Escape:
        close();
        return true;
    case CVirtualKey::Up:
        move(-1);
        return true;
    case CVirtualKey::Down:
        move(1);
        return true;
    case CVirtualKey::Left:
        // Since entries run down the columns, one column left or right is rows entries away.
        move(-rows);
        return true;
    case CVirtualKey::Right:
        move(rows);
        return true;
    case CVirtualKey::Home:
        highlight(0);
        return true;
    case CVirtualKey::End:
        // With no entries this highlights -1, no entry.
        highlight(getNbEntries() - 1);
        return true;
    case CVirtualKey::Return:
        // Return chooses the highlighted entry, or closes the list when none is highlighted.
        if (highlighted >= 0)
            choose(highlighted);
        else
            close();
        return true;
    default:
        return false;
    }
}

} // namespace brumvex
