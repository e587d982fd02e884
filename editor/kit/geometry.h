// Points, rectangles and colours of the kit, in panel pixels.
#ifndef BRUMVEX_EDITOR_KIT_GEOMETRY_H
#define BRUMVEX_EDITOR_KIT_GEOMETRY_H

#include <cstdint>

namespace brumvex {

struct CPoint {
    int x = 0;
    int y = 0;
};

// Right and bottom lie just outside: CRect(0, 0, 75, 14) is 75 pixels wide.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    CRect() = default;
    CRect(int left, int top, int right, int bottom)
        : left(left), top(top), right(right), bottom(bottom) {}

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool pointInside(CPoint p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    bool intersects(const CRect &o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    CRect intersection(const CRect &o) const {
        CRect r(left > o.left ? left : o.left, top > o.top ? top : o.top,
                right < o.right ? right : o.right, bottom < o.bottom ? bottom : o.bottom);
        return r.isEmpty() ? CRect() : r;
    }
    // The smallest rectangle holding both; an empty rectangle adds nothing.
    CRect united(const CRect &o) const {
        if (isEmpty())
            return o;
        if (o.isEmpty())
            return *this;
        return CRect(left < o.left ? left : o.left, top < o.top ? top : o.top,
                     right > o.right ? right : o.right, bottom > o.bottom ? bottom : o.bottom);
    }
    CRect offset(int dx, int dy) const {
        return CRect(left + dx, top + dy, right + dx, bottom + dy);
    }
    bool operator==(const CRect &o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator!=(const CRect &o) const { return !(*this == o); }
};

// The fourth byte is kept for the kit's colour layout and not used.
struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused = 0;

    // As the pixel buffers hold it: 0xFFRRGGBB.
    uint32_t pixel() const {
        return 0xFF000000u | (uint32_t{red} << 16) | (uint32_t{green} << 8) | uint32_t{blue};
    }
};

constexpr CColor kBlackCColor{0, 0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255, 0};

} // namespace brumvex

#endif
