// Software drawing into the frame's pixel buffer.
#include "editor/kit/draw_context.h"

#include <cstdlib>

#include "editor/kit/bitmap.h"

namespace brumvex {

namespace {

// (a × alpha + b × (255 − alpha)) / 255 per channel, rounded.
uint32_t mix(uint32_t over, uint32_t under, int alpha) {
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

CDrawContext::CDrawContext(uint32_t *pixels, int width, int height)
    : pixels(pixels), width(width), height(height), clip(0, 0, width, height), font(&kNormalFont),
      fontColor(kBlackCColor) {}

void CDrawContext::setClipRect(const CRect &rect) {
    clip = rect.intersection(getBounds());
}

void CDrawContext::fillRect(const CRect &rect, CColor color) {
    const CRect r = rect.intersection(clip);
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
    const CRect r = rect.intersection(clip);
    const uint32_t value = color.pixel();
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t *row = pixels + static_cast<long>(y) * width;
        for (int x = r.left; x < r.right; ++x)
            row[x] = mix(value, row[x], alpha);
    }
}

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
        if (clip.pointInside(CPoint{x, y}))
            pixels[static_cast<long>(y) * width + x] = value;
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
    // The part of dest the bitmap covers from source on.
    CRect covered(dest.left, dest.top, dest.left + bitmap.getWidth() - source.x,
                  dest.top + bitmap.getHeight() - source.y);
    const CRect r = covered.intersection(dest).intersection(clip);
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t *src = bitmap.getPixels() +
                              static_cast<long>(y - dest.top + source.y) * bitmap.getWidth() +
                              (r.left - dest.left + source.x);
        uint32_t *dst = pixels + static_cast<long>(y) * width + r.left;
        for (int x = 0; x < r.width(); ++x)
            dst[x] = src[x];
    }
}

void CDrawContext::blendPixel(int x, int y, uint32_t color, int alpha) {
    uint32_t &p = pixels[static_cast<long>(y) * width + x];
    p = alpha >= 255 ? color : mix(color, p, alpha);
}

int CDrawContext::baselineIn(int rectHeight) const {
    const FontGlyph *capital = font->find('H');
    const int capHeight = capital ? capital->top : font->ascent;
    return (rectHeight + capHeight + 1) / 2;
}

void CDrawContext::drawText(const char *text, int x, int baseline, const CRect &limit) {
    const uint32_t color = fontColor.pixel();
    int pen = x * 64;
    uint32_t previous = 0;
    while (*text) {
        const uint32_t codepoint = nextCodepoint(text);
        const FontGlyph *glyph = font->find(codepoint);
        if (!glyph)
            glyph = font->find('?');
        if (!glyph)
            continue;
        if (previous)
            pen += font->kerningOf(previous, glyph->codepoint);
        previous = glyph->codepoint;
        const int left = (pen + 32) / 64 + glyph->left;
        const int top = baseline - glyph->top;
        const unsigned char *coverage = font->coverage + glyph->offset;
        for (int row = 0; row < glyph->height; ++row) {
            const int y = top + row;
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
    const int textWidth = font->textWidth(text);
    int x = rect.left;
    if (align == CHoriTxtAlign::Center)
        x = rect.left + (rect.width() - textWidth) / 2;
    else if (align == CHoriTxtAlign::Right)
        x = rect.right - textWidth;
    drawText(text, x, rect.top + baselineIn(rect.height()), limit);
}

void CDrawContext::drawStringAt(const char *text, int x, int baseline) {
    if (text != nullptr)
        drawText(text, x, baseline, clip);
}

} // namespace brumvex
