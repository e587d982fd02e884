// Software drawing into the frame's pixel buffer.
#include "editor/kit/draw_context.h"

#include <cstdlib>
#include <cstring>

#include "editor/kit/bitmap.h"

namespace brumvex {

namespace {

// (a × alpha + b × (255 − alpha)) / 255 per channel, rounded.
uint32_t mix(uint32_t over, uint32_t under, int alpha) {
    // Alpha 255 gives over and 0 gives under. For example, over 200, under 100, alpha 128: (25600
    // + 12700 + 127) / 255 = 150. The top byte is always set to opaque.
    const int inverse = 255 - alpha;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((over >> shift) & 0xFF);
        const int b = static_cast<int>((under >> shift) & 0xFF);
        const int c = (a * alpha + b * inverse + 127) / 255;
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

} // namespace

CDrawContext::CDrawContext(uint32_t *pixels, int width, int height, int scale)
    : pixels(pixels), width(width), height(height), scale(scale == 2 ? 2 : 1),
      clip(0, 0, width / this->scale, height / this->scale), font(&kNormalFont),
      fontColor(kBlackCColor) {}

void CDrawContext::setClipRect(const CRect &rect) {
    // The clip can never reach past the buffer, so the drawing calls below write only inside it.
    clip = rect.intersection(getBounds());
}

void CDrawContext::fillRect(const CRect &rect, CColor color) {
    // Clipped in panel pixels, then turned into buffer pixels, so at 2x each panel pixel fills a 2
    // × 2 block.
    const CRect r = toPixels(rect.intersection(clip));
    const uint32_t value = color.pixel();
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t *row = pixels + static_cast<long>(y) * width;
        for (int x = r.left; x < r.right; ++x)
            row[x] = value;
    }
}

void CDrawContext::frameRect(const CRect &rect, CColor color) {
    if (rect.isEmpty())
        return;
    fillRect(CRect(rect.left, rect.top, rect.right, rect.top + 1), color);
    fillRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), color);
    fillRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom), color);
    fillRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom), color);
}

void CDrawContext::blendRect(const CRect &rect, CColor color, int alpha) {
    const CRect r = toPixels(rect.intersection(clip));
    const uint32_t value = color.pixel();
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t *row = pixels + static_cast<long>(y) * width;
        for (int x = r.left; x < r.right; ++x)
            row[x] = mix(value, row[x], alpha);
    }
}

// Bresenham's line in panel coordinates. dy is kept negative, so a single error term covers every
// octant, and the end point is drawn as well.
void CDrawContext::drawLine(CPoint from, CPoint to, CColor color) {
    const uint32_t value = color.pixel();
    int x = from.x;
    int y = from.y;
    const int dx = std::abs(to.x - x);
    const int dy = -std::abs(to.y - y);
    const int sx = x < to.x ? 1 : -1;
    const int sy = y < to.y ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        if (clip.pointInside(CPoint{x, y})) {
            // The point is drawn as a scale × scale block; these local dx and dy hide the step
            // sizes above only inside the loop.
            for (int dy = 0; dy < scale; ++dy) {
                uint32_t *row = pixels + static_cast<long>(y * scale + dy) * width + x * scale;
                for (int dx = 0; dx < scale; ++dx)
                    row[dx] = value;
            }
        }
        if (x == to.x && y == to.y)
            break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void CDrawContext::drawBitmap(const CBitmap &bitmap, const CRect &dest, CPoint source) {
    if (!bitmap.isLoaded())
        return;
    // The part of dest the bitmap covers from source on, in panel pixels.
    CRect covered(dest.left, dest.top, dest.left + bitmap.getWidth() - source.x,
                  dest.top + bitmap.getHeight() - source.y);
    const CRect r = covered.intersection(dest).intersection(clip);
    if (r.isEmpty())
        return;
    if (bitmap.getScale() != scale) {
        // The scales differ: pixels are repeated when a 1x bitmap goes to a 2x buffer, and every
        // other pixel is taken for a 2x bitmap in a 1x buffer.
        copyScaled(bitmap, r, dest, source);
        return;
    }
    // Same scale: rows of the bitmap's pixels copied as they are. The bitmap never shares the
    // buffer's memory, so each row is one block copy (what an idle's redraw spends its time on).
    const CRect p = toPixels(r);
    const int sourceLeft = (r.left - dest.left + source.x) * scale;
    const size_t rowBytes = static_cast<size_t>(p.width()) * sizeof(uint32_t);
    for (int y = p.top; y < p.bottom; ++y) {
        // The row in buffer pixels, counted from the top of dest, plus the source offset.
        const long sourceRow = (y - dest.top * scale) + static_cast<long>(source.y) * scale;
        const uint32_t *src = bitmap.getPixels() + sourceRow * bitmap.getPixelWidth() + sourceLeft;
        std::memcpy(pixels + static_cast<long>(y) * width + p.left, src, rowBytes);
    }
}

void CDrawContext::copyScaled(const CBitmap &bitmap, const CRect &r, const CRect &dest,
                              CPoint source) {
    // Each pixel of the buffer takes the bitmap's pixel at the same place of the panel.
    const int from = bitmap.getScale();
    const CRect p = toPixels(r);
    for (int y = p.top; y < p.bottom; ++y) {
        // With from 1 and scale 2, buffer rows 2k and 2k + 1 both read bitmap row k; with from 2
        // and scale 1, row k reads row 2k.
        const int sy = (y - dest.top * scale) * from / scale + source.y * from;
        const uint32_t *src = bitmap.getPixels() + static_cast<long>(sy) * bitmap.getPixelWidth();
        uint32_t *dst = pixels + static_cast<long>(y) * width;
        for (int x = p.left; x < p.right; ++x)
            dst[x] = src[(x - dest.left * scale) * from / scale + source.x * from];
    }
}

void CDrawContext::blendPixel(int x, int y, uint32_t color, int alpha) {
    uint32_t &p = pixels[static_cast<long>(y) * width + x];
    p = alpha >= 255 ? color : mix(color, p, alpha);
}

int CDrawContext::baselineIn(const FontFace &face, int rectHeight) {
    // The baseline is placed to centre the capital height in the rect. For example, height 13 with
    // a cap height of 9 gives (13 + 9 + 1) / 2 = 11.
    const FontGlyph *capital = face.find('H');
    const int capHeight = capital ? capital->top : face.ascent;
    return (rectHeight + capHeight + 1) / 2;
}

int CDrawContext::baselineIn(int rectHeight) const {
    return baselineIn(*font, rectHeight);
}

void CDrawContext::drawText(const FontFace &face, const char *text, int x, int baseline,
                            const CRect &limit) {
    const uint32_t color = fontColor.pixel();
    // The pen moves in sixty-fourths of a pixel, so that kerning and advances keep their
    // fractions; each glyph is placed at the rounded position (pen + 32) / 64.
    int pen = x * 64;
    uint32_t previous = 0;
    while (*text) {
        const uint32_t codepoint = nextCodepoint(text);
        const FontGlyph *glyph = face.find(codepoint);
        if (!glyph)
            glyph = face.find('?');
        // A codepoint with neither its own glyph nor the question mark draws nothing, and the pen
        // does not move.
        if (!glyph)
            continue;
        // Kerning is looked up by the glyph actually drawn, so a fallback '?' is kerned as a '?'.
        if (previous)
            pen += face.kerningOf(previous, glyph->codepoint);
        previous = glyph->codepoint;
        const int left = (pen + 32) / 64 + glyph->left;
        const int top = baseline - glyph->top;
        const unsigned char *coverage = face.coverage + glyph->offset;
        for (int row = 0; row < glyph->height; ++row) {
            const int y = top + row;
            // limit is in buffer pixels, so glyph pixels outside the clip or the text's rect are
            // skipped one by one.
            if (y < limit.top || y >= limit.bottom)
                continue;
            for (int column = 0; column < glyph->width; ++column) {
                const int gx = left + column;
                const int alpha = coverage[row * glyph->width + column];
                if (alpha != 0 && gx >= limit.left && gx < limit.right)
                    blendPixel(gx, y, color, alpha);
            }
        }
        pen += glyph->advance;
    }
}

void CDrawContext::drawString(const char *text, const CRect &rect, CHoriTxtAlign align) {
    const CRect limit = rect.intersection(clip);
    if (limit.isEmpty() || text == nullptr)
        return;
    // Laid out in the buffer's pixels with the face for its scale, so that text at 2x is as
    // sharp as the glyph tables drawn for it.
    const FontFace &face = *scaledFace(font, scale);
    const CRect box = toPixels(rect);
    const int textWidth = face.textWidth(text);
    int x = box.left;
    // Text wider than the rect gives a negative offset: centred text overflows on both sides and
    // is cut at the limit.
    if (align == CHoriTxtAlign::Center)
        x = box.left + (box.width() - textWidth) / 2;
    else if (align == CHoriTxtAlign::Right)
        x = box.right - textWidth;
    drawText(face, text, x, box.top + baselineIn(face, box.height()), toPixels(limit));
}

void CDrawContext::drawStringAt(const char *text, int x, int baseline) {
    if (text != nullptr)
        drawText(*scaledFace(font, scale), text, x * scale, baseline * scale, toPixels(clip));
}

} // namespace brumvex
