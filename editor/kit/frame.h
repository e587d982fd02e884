// The editor's top view: owns its views and the pixel buffer they draw into, redraws what changed
// and routes the window's input to the view under the pointer. Views are placed in panel pixels;
// the buffer holds scale × scale of its pixels for each (scale 1 or 2), and the window maps its
// own pixels to panel pixels with toPanel and back with toPixels.
#ifndef BRUMVEX_EDITOR_KIT_FRAME_H
#define BRUMVEX_EDITOR_KIT_FRAME_H

#include <memory>
#include <vector>

#include "editor/kit/draw_context.h"
#include "editor/kit/view.h"

namespace brumvex {

class CBitmap;

class CFrame {
public:
    explicit CFrame(const CRect &size, int scale = 1);
    CFrame(const CFrame &) = delete;
    CFrame &operator=(const CFrame &) = delete;
    // Ends a press still under way (the control ends its edit), then deletes every view.
    ~CFrame();

    // Drawn behind every view; not owned.
    void setBackground(CBitmap *bitmap);
    CBitmap *getBackground() const { return background; }
    // Takes ownership; views are drawn in the order they were added.
    void addView(CView *view);
    int getNbViews() const { return static_cast<int>(views.size()); }
    CView *getView(int index) const { return views[static_cast<size_t>(index)].get(); }
    // The last added view under the point, or null.
    CView *getViewAt(CPoint where) const;

    // In panel pixels.
    const CRect &getViewSize() const { return size; }
    int getWidth() const { return size.width(); }
    int getHeight() const { return size.height(); }
    int getScale() const { return scale; }
    // The buffer's size: the panel's times the scale.
    int getPixelWidth() const { return size.width() * scale; }
    int getPixelHeight() const { return size.height() * scale; }
    CDrawContext &getContext() { return context; }
    // getPixelWidth() × getPixelHeight() pixels 0xFFRRGGBB, rows top to bottom.
    const uint32_t *getPixels() const { return pixels.data(); }

    // The panel pixel under a pixel of the buffer (or of the window showing it), also outside.
    CPoint toPanel(CPoint pixel) const { return CPoint{floorDiv(pixel.x), floorDiv(pixel.y)}; }
    // The panel pixels a rectangle of the buffer's pixels touches.
    CRect toPanel(const CRect &r) const {
        return CRect(floorDiv(r.left), floorDiv(r.top), -floorDiv(-r.right), -floorDiv(-r.bottom));
    }
    // The buffer's pixels a rectangle of panel pixels covers.
    CRect toPixels(const CRect &r) const {
        return CRect(r.left * scale, r.top * scale, r.right * scale, r.bottom * scale);
    }

    // The rectangle is drawn again at the next idle.
    void invalidRect(const CRect &rect);
    void invalidate() { invalidRect(size); }
    // Draws every view whose value changed and every invalid rectangle into the pixel buffer.
    // Returns whether anything was drawn; the rectangles drawn wait in getUpdatedRects.
    bool idle();
    // Rectangles drawn since clearUpdatedRects, for the window to show.
    const std::vector<CRect> &getUpdatedRects() const { return updated; }
    void clearUpdatedRects() { updated.clear(); }

    // A view drawn above all others that takes every input while it exists (an open menu list).
    // Takes ownership; the previous one is closed. Null closes the current one.
    void setModalView(CView *view);
    CView *getModalView() const { return modal.get(); }

    // Input from the window, in frame coordinates.
    void onMouseDown(CPoint where, int buttons);
    void onMouseMoved(CPoint where, int buttons);
    void onMouseUp(CPoint where, int buttons);
    void onWheel(CPoint where, float distance, int buttons);
    // Goes to the modal view, else the view holding a press, else the view under the pointer;
    // true when that view used the key.
    bool onKeyDown(const CKeyEvent &event);
    bool onKeyDown(CVirtualKey key) { return onKeyDown(CKeyEvent{key, 0, 0}); }
    // The pointer left the window.
    void onMouseExited();
    // A press under way ends without a release (the window goes away).
    void cancelMouse();
    CView *getMouseCapture() const { return capture; }

private:
    void drawRect(const CRect &rect);
    void setHover(CView *view);
    void afterInput();
    static void addRect(std::vector<CRect> &list, const CRect &rect);

    int floorDiv(int v) const { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); }

    CRect size;
    int scale;
    CBitmap *background = nullptr;
    std::vector<std::unique_ptr<CView>> views;
    std::unique_ptr<CView> modal;
    // A closed modal view stays alive until its own input handler has returned.
    std::unique_ptr<CView> retired;
    CView *capture = nullptr;
    CView *hover = nullptr;
    // The view whose press opened the modal view: the second press of a double-click on it
    // closes the modal view and reaches it.
    CView *opener = nullptr;
    std::vector<uint32_t> pixels;
    CDrawContext context;
    std::vector<CRect> invalid;
    std::vector<CRect> updated;
};

} // namespace brumvex

#endif
