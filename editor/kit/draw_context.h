// Drawing into a 32-bit pixel buffer: rectangles, lines, bitmaps and anti-aliased text, all
// clipped. Everything is placed in panel pixels; at scale 2 each panel pixel covers 2 × 2 pixels
// of the buffer, bitmaps come from their twice-size twins and text from the 2x glyph tables.
#ifndef BRUMVEX_EDITOR_KIT_DRAW_CONTEXT_H
#define BRUMVEX_EDITOR_KIT_DRAW_CONTEXT_H

#include <cstdint>

#include "editor/kit/font.h"
#include "editor/kit/geometry.h"

namespace brumvex {

class CBitmap;

enum class CHoriTxtAlign { Left, Center, Right };

class CDrawContext {
public:
    // pixels holds width × height pixels 0xFFRRGGBB, rows top to bottom, for a panel of width /
    // scale × height / scale (scale 1 or 2); the context does not own them.
    CDrawContext(uint32_t *pixels, int width, int height, int scale = 1);

    // In panel pixels.
    CRect getBounds() const { return CRect(0, 0, width / scale, height / scale); }
    int getScale() const { return scale; }
    // Everything drawn afterwards stays inside clip (cut to the buffer).
    void setClipRect(const CRect &clip);
    CRect getClipRect() const { return clip; }

    void fillRect(const CRect &rect, CColor color);
    // A one-pixel outline inside rect.
    void frameRect(const CRect &rect, CColor color);
    // rect filled with color at opacity alpha (0..255) over what is there.
    void blendRect(const CRect &rect, CColor color, int alpha);
    // Both end points included.
    void drawLine(CPoint from, CPoint to, CColor color);
    // Copies the bitmap's pixels from source (its top-left corner by default) into dest; a bitmap
    // of another scale than the context's is enlarged or reduced to it.
    void drawBitmap(const CBitmap &bitmap, const CRect &dest, CPoint source = CPoint());

    void setFont(const FontFace *face) { font = face; }
    const FontFace *getFont() const { return font; }
    void setFontColor(CColor color) { fontColor = color; }
    // UTF-8 text in rect, centred vertically on the capitals, cut to rect.
    void drawString(const char *text, const CRect &rect,
                    CHoriTxtAlign align = CHoriTxtAlign::Center);
    // UTF-8 text with its pen starting at x on the baseline y.
    void drawStringAt(const char *text, int x, int baseline);

    // In pixels of the buffer.
    uint32_t getPixel(int x, int y) const { return pixels[static_cast<long>(y) * width + x]; }
    // Rows from the top of a rect of that height to the baseline of text centred in it, in panel
    // pixels.
    int baselineIn(int rectHeight) const;

private:
    // The buffer's pixels a rectangle of panel pixels covers.
    CRect toPixels(const CRect &rect) const {
        return CRect(rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale);
    }
    // Rows from the top of a rect of that height to the baseline of text centred in it, with face,
    // all in pixels of the buffer.
    static int baselineIn(const FontFace &face, int rectHeight);
    void blendPixel(int x, int y, uint32_t color, int alpha);
    // text with face; pen, baseline and limit in pixels of the buffer.
    void drawText(const FontFace &face, const char *text, int x, int baseline, const CRect &limit);
    void copyScaled(const CBitmap &bitmap, const CRect &r, const CRect &dest, CPoint source);

    uint32_t *pixels;
    int width; // in pixels of the buffer
    int height;
    int scale;
    CRect clip; // in panel pixels
    const FontFace *font;
    CColor fontColor;
};

} // namespace brumvex

#endif
