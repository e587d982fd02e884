// A drop-down menu: shows its current entry; a click opens the list of entries inside the frame.
#ifndef BRUMVEX_EDITOR_KIT_OPTION_MENU_H
#define BRUMVEX_EDITOR_KIT_OPTION_MENU_H

#include <string>
#include <vector>

#include "editor/kit/param_display.h"

namespace brumvex {

class COptionMenu : public CParamDisplay {
public:
    enum Style : int {
        kCheckStyle = 1 << 0, // the open list marks the current entry with a check mark
    };
    static constexpr int kEntryHeight = 14;
    static constexpr int kShadow = 2;

    // The value is the index of the current entry (0, 1, 2, ...).
    COptionMenu(const CRect &size, CControlListener *listener, long tag,
                CBitmap *background = nullptr, CBitmap *bgWhenClick = nullptr, int style = 0);

    bool addEntry(const char *text);
    int getNbEntries() const { return static_cast<int>(entries.size()); }
    // Null for an index outside the entries.
    const char *getEntry(int index) const;
    // The entry the value selects, or -1 when the value lies outside the entries.
    int getCurrent() const;
    void setCurrent(int index) { setValue(static_cast<float>(index)); }

    void draw(CDrawContext &context) override;
    bool onMouseDown(CPoint where, int buttons) override;
    // Away from the user: the previous entry; towards: the next.
    bool onWheel(CPoint where, float distance, int buttons) override;
    // The closed menu under the pointer: Up and Left the previous entry, Down and Right the next.
    bool onKeyDown(const CKeyEvent &event) override;

    // Where the open list goes, its shadow included: below the menu when it fits there, else
    // above, and always inside the frame.
    CRect getListRect() const;
    // The list's entry under the point, or -1.
    int entryAt(const CRect &listRect, CPoint where) const;
    bool isListOpen() const { return listOpen; }
    // Opens or closes the list as a click does.
    void openList();
    void closeList();
    // The user picked entry index in the open list: the list closes and the value changes.
    void choose(int index);

private:
    friend class OptionMenuList;
    // The entry direction steps away from the current one (kept within the entries), as one
    // gesture.
    void step(int direction);

    std::vector<std::string> entries;
    CBitmap *bgWhenClick;
    bool listOpen = false;
};

} // namespace brumvex

#endif
