// The kit's fonts: glyph coverage rendered at build time and compiled in, looked up by code point.
#ifndef BRUMVEX_EDITOR_KIT_FONT_H
#define BRUMVEX_EDITOR_KIT_FONT_H

#include <cstdint>

namespace brumvex {

struct FontGlyph {
    uint32_t codepoint;
    uint32_t offset; // first byte of the glyph's coverage in FontFace::coverage
    uint8_t width;
    uint8_t height;
    int8_t left;     // columns from the pen to the coverage's first column
    int8_t top;      // rows from the coverage's first row down to the baseline
    int16_t advance; // in 1/64 pixel
};

struct FontKerning {
    uint32_t first;
    uint32_t second;
    int16_t adjust; // in 1/64 pixel, added to the first glyph's advance
};

struct FontFace {
    const char *name;
    int pixelSize;
    int ascent;              // pixels above the baseline
    int descent;             // pixels below the baseline, positive
    const FontGlyph *glyphs; // sorted by code point
    int glyphCount;
    const FontKerning *kerning; // sorted by (first, second)
    int kerningCount;
    const unsigned char *coverage; // 0 transparent .. 255 opaque, row after row per glyph

    // Null when the face has no glyph for the code point.
    const FontGlyph *find(uint32_t codepoint) const;
    int kerningOf(uint32_t first, uint32_t second) const;
    // Width in pixels of a UTF-8 text from the first pen position to the last advance.
    int textWidth(const char *text) const;
};

// Decodes one UTF-8 sequence at text, advancing it; malformed bytes come out as U+FFFD.
uint32_t nextCodepoint(const char *&text);

// The faces the generated atlas holds.
extern const FontFace kNormalFont;  // menus, value displays
extern const FontFace kReadoutFont; // the panel's read-out window
// The same faces rendered at twice the pixel size, for the panel drawn at 2x.
extern const FontFace kNormalFont2x;
extern const FontFace kReadoutFont2x;

// The face that draws face at scale 2 (its 2x twin) or 1 (face itself). A face without a twin
// draws at its own size.
const FontFace *scaledFace(const FontFace *face, int scale);

} // namespace brumvex

#endif
