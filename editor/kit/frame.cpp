// Redraw scheduling and input routing of the frame.
#include "editor/kit/frame.h"

#include "editor/kit/bitmap.h"

namespace brumvex {

namespace {

// Past this many separate rectangles one bounding rectangle is cheaper to draw and to put.
constexpr size_t kMaxRects = 24;
// Behind the views where no background bitmap exists.
constexpr CColor kEmptyColor{48, 50, 54, 0};

} // namespace

// Negative sizes become 0 and any scale but 2 becomes 1; pixels is declared before context, so the
// buffer exists when context takes its data pointer.
CFrame::CFrame(const CRect &size, int scale)
    : size(0, 0, size.width() > 0 ? size.width() : 0, size.height() > 0 ? size.height() : 0),
      scale(scale == 2 ? 2 : 1), pixels(static_cast<size_t>(this->size.width() * this->scale) *
                                            static_cast<size_t>(this->size.height() * this->scale),
                                        kEmptyColor.pixel()),
      context(pixels.data(), this->size.width() * this->scale, this->size.height() * this->scale,
              this->scale) {
    // addRect leaves at most kMaxRects rectangles in a list, so these lists never reallocate.
    invalid.reserve(kMaxRects + 1);
    updated.reserve(kMaxRects + 1);
    // The first idle draws the whole panel.
    invalidate();
}

CFrame::~CFrame() {
    // The captured view hears onMouseCancel while every view still exists; the modal and retired
    // views are deleted before the others.
    cancelMouse();
    modal.reset();
    retired.reset();
    views.clear();
}

void CFrame::setBackground(CBitmap *bitmap) {
    background = bitmap;
    invalidate();
}

void CFrame::addView(CView *view) {
    // Null is ignored; the new view's area is drawn at the next idle.
    if (view == nullptr)
        return;
    view->setFrame(this);
    views.emplace_back(view);
    invalidRect(view->getViewSize());
}

CView *CFrame::getViewAt(CPoint where) const {
    // Searched from the last added, which is drawn on top of the others.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->getViewSize().pointInside(where))
            return it->get();
    }
    return nullptr;
}

void CFrame::addRect(std::vector<CRect> &list, const CRect &rect) {
    CRect merged = rect;
    // Overlapping or touching rectangles become one, so no pixel is drawn or put twice.
    for (size_t i = 0; i < list.size();) {
        const CRect &r = list[i];
        if (merged.left <= r.right && r.left <= merged.right && merged.top <= r.bottom &&
            r.top <= merged.bottom) {
            merged = merged.united(r);
            list.erase(list.begin() + static_cast<long>(i));
            // The scan restarts because the grown rectangle may now reach ones already passed:
            // with (0,0,10,10) and (20,0,30,10) listed, adding (10,0,20,10) takes the first,
            // restarts, takes the second and leaves (0,0,30,10).
            i = 0;
        } else {
            ++i;
        }
    }
    // A full list collapses with the new rectangle into one bounding rectangle.
    if (list.size() >= kMaxRects) {
        for (const CRect &r : list)
            merged = merged.united(r);
        list.clear();
    }
    list.push_back(merged);
}

void CFrame::invalidRect(const CRect &rect) {
    // Rectangles are cut to the panel; what lies wholly outside is dropped.
    const CRect r = rect.intersection(size);
    if (!r.isEmpty())
        addRect(invalid, r);
}

void CFrame::drawRect(const CRect &rect) {
    // The clip limits the background, drawn at the full panel size, and every view to rect.
    context.setClipRect(rect);
    if (background && background->isLoaded())
        context.drawBitmap(*background, size);
    else
        context.fillRect(rect, kEmptyColor);
    for (const auto &view : views) {
        if (view->getViewSize().intersects(rect))
            view->draw(context);
    }
    // The modal view is drawn last, above every view.
    if (modal && modal->getViewSize().intersects(rect))
        modal->draw(context);
    // Later drawing through getContext is limited only by the panel again.
    context.setClipRect(size);
}

bool CFrame::idle() {
    for (const auto &view : views) {
        // A dirty view's whole area is redrawn, which the reset of every dirty flag below relies
        // on.
        if (view->isDirty())
            invalidRect(view->getViewSize());
    }
    if (invalid.empty())
        return false;
    for (const CRect &r : invalid) {
        drawRect(r);
        // Drawn rectangles are merged into updated until the window calls clearUpdatedRects.
        addRect(updated, r);
    }
    invalid.clear();
    // Every dirty view lay wholly inside an invalid rectangle and is now drawn.
    for (const auto &view : views)
        view->setDirty(false);
    return true;
}

void CFrame::setModalView(CView *view) {
    if (modal) {
        invalidRect(modal->getViewSize());
        // Capture and hover must not keep pointing at the view being closed.
        if (capture == modal.get())
            capture = nullptr;
        if (hover == modal.get())
            hover = nullptr;
        // Kept alive until afterInput, since the close may come from the modal view's own input
        // handler.
        retired = std::move(modal);
    }
    opener = nullptr;
    modal.reset(view);
    if (modal) {
        modal->setFrame(this);
        invalidRect(modal->getViewSize());
        // Clears hover, so the view that was under the pointer hears onMouseExited.
        setHover(nullptr);
    }
}

void CFrame::setHover(CView *view) {
    if (view == hover)
        return;
    CView *previous = hover;
    hover = view;
    if (previous)
        previous->onMouseExited();
    if (view)
        view->onMouseEntered();
}

void CFrame::afterInput() {
    // Called at the end of every input handler, once any handler that closed a modal view has
    // returned.
    retired.reset();
}

void CFrame::onMouseDown(CPoint where, int buttons) {
    if (capture) {
        // A second button during a press belongs to the same gesture.
        afterInput();
        return;
    }
    CView *target = modal ? modal.get() : getViewAt(where);
    if (modal && (buttons & kDoubleClick) && opener && !modal->getViewSize().pointInside(where) &&
        opener->getViewSize().pointInside(where)) {
        // The first click of this double-click opened the modal view: the second belongs to the
        // view clicked twice.
        target = opener;
        setModalView(nullptr);
    }
    // hadModal tells whether this press's handler opened a modal view: a button whose press opens
    // a list has capture moved to the list, which then gets the moves and the release, and the
    // button becomes opener.
    const bool hadModal = modal != nullptr;
    if (target && target->onMouseDown(where, buttons)) {
        // A press that opened a modal view hands the rest of the gesture to it.
        capture = modal && target != modal.get() ? modal.get() : target;
    }
    if (modal && !hadModal)
        opener = target;
    afterInput();
}

void CFrame::onMouseMoved(CPoint where, int buttons) {
    if (capture) {
        capture->onMouseMoved(where, buttons);
    } else if (modal) {
        modal->onMouseMoved(where, buttons);
    } else {
        setHover(getViewAt(where));
    }
    afterInput();
}

void CFrame::onMouseUp(CPoint where, int buttons) {
    CView *target = capture;
    // Cleared before the call, so the handler finds no press under way.
    capture = nullptr;
    if (target)
        target->onMouseUp(where, buttons);
    // With no modal view hover follows the release point, and is cleared when that lies outside
    // the panel.
    if (!modal && size.pointInside(where))
        setHover(getViewAt(where));
    else if (!modal)
        setHover(nullptr);
    afterInput();
}

void CFrame::onWheel(CPoint where, float distance, int buttons) {
    // The wheel is ignored while a press is under way; the views' return values are not used.
    if (!capture) {
        if (modal)
            modal->onWheel(where, distance, buttons);
        else if (CView *view = getViewAt(where))
            view->onWheel(where, distance, buttons);
    }
    afterInput();
}

bool CFrame::onKeyDown(const CKeyEvent &event) {
    bool taken = false;
    if (modal)
        taken = modal->onKeyDown(event);
    else if (capture)
        taken = capture->onKeyDown(event);
    else if (hover)
        taken = hover->onKeyDown(event);
    afterInput();
    return taken;
}

void CFrame::onMouseExited() {
    // During a press hover is kept, since the release still goes to the captured view.
    if (!capture)
        setHover(nullptr);
}

void CFrame::cancelMouse() {
    CView *target = capture;
    // Cleared before onMouseCancel, as in onMouseUp.
    capture = nullptr;
    if (target)
        target->onMouseCancel();
    setHover(nullptr);
    afterInput();
}

} // namespace brumvex
