// A pop-up list laid out as a grid: columns of rows filled column by column, every entry in view
// at once, so that any of many entries (a synthesizer's 128 programs) is one click away. A title
// strip on top names the entry under the pointer in full. It lives as the frame's modal view.
#ifndef BRUMVEX_EDITOR_KIT_GRID_LIST_H
#define BRUMVEX_EDITOR_KIT_GRID_LIST_H

#include <string>
#include <vector>

#include "editor/kit/font.h"
#include "editor/kit/view.h"

namespace brumvex {

class CGridList;

class CGridListListener {
public:
    virtual ~CGridListListener() = default;
    // The user picked entry index; the list has closed (it is freed once this input returns).
    virtual void gridListChosen(CGridList *list, int index) = 0;
};

class CGridList : public CView {
public:
    static constexpr int kCellHeight = 13;
    static constexpr int kTitleHeight = 17;
    static constexpr int kShadow = 2;

    // size includes the shadow at the right and the bottom; entries go column by column, rows to
    // a column.
    CGridList(const CRect &size, int columns, int rows, CGridListListener *listener);

    // label: a short tag drawn dim before the text (a number); both are copied.
    void addEntry(const char *label, const char *text);
    // Replaces entry index's text (nothing for an index out of range), redrawn at the next idle.
    void setText(int index, const char *text);
    int getNbEntries() const { return static_cast<int>(entries.size()); }
    // Null for an index outside the entries.
    const char *getLabel(int index) const {
        return index >= 0 && index < getNbEntries()
                   ? entries[static_cast<size_t>(index)].label.c_str()
                   : nullptr;
    }
    const char *getText(int index) const {
        return index >= 0 && index < getNbEntries()
                   ? entries[static_cast<size_t>(index)].text.c_str()
                   : nullptr;
    }
    // The entry marked as the current one, and where the highlight starts.
    void setCurrent(int index);
    int getCurrent() const { return current; }
    int getHighlighted() const { return highlighted; }
    // The title strip's text while no entry is highlighted.
    void setTitle(const char *text) { title = text ? text : ""; }

    // The grid's cell of entry index, and the entry at a point (or -1).
    CRect cellRect(int index) const;
    int entryAt(CPoint where) const;

    // Closes the list and tells the listener, as a click on the entry does.
    void choose(int index);
    void close();

    void draw(CDrawContext &context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    void onMouseMoved(CPoint where, int buttons) override;
    void onMouseUp(CPoint where, int buttons) override;
    bool onWheel(CPoint where, float distance, int buttons) override;
    // Arrows move the highlight (Left and Right by a column), Home and End to the ends, Return
    // picks, Escape closes.
    bool onKeyDown(const CKeyEvent &event) override;

private:
    struct Entry {
        std::string label;
        std::string text;
    };
    CRect listArea() const;
    CRect titleRect() const;
    void highlight(int index);
    void move(int by);

    int columns;
    int rows;
    CGridListListener *listener;
    std::vector<Entry> entries;
    std::string title;
    int current = -1;
    int highlighted = -1;
    const FontFace *font = &kNormalFont;
};

} // namespace brumvex

#endif
