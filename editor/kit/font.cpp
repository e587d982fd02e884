// Glyph and kerning look-up in the compiled-in faces, and UTF-8 decoding for the kit's texts.
#include "editor/kit/font.h"

namespace brumvex {

// Binary search over glyphs, which must be sorted by code point; with no glyphs high starts at -1,
// the loop never runs and the result is null.
const FontGlyph *FontFace::find(uint32_t codepoint) const {
    int low = 0;
    int high = glyphCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        if (glyphs[middle].codepoint == codepoint)
            return &glyphs[middle];
        if (glyphs[middle].codepoint < codepoint)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// The same search over pairs ordered by first, then by second code point; a pair that is not
// listed kerns by 0.
int FontFace::kerningOf(uint32_t first, uint32_t second) const {
    int low = 0;
    int high = kerningCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const FontKerning &k = kerning[middle];
        if (k.first == first && k.second == second)
            return k.adjust;
        if (k.first < first || (k.first == first && k.second < second))
            low = middle + 1;
        else
            high = middle - 1;
    }
    return 0;
}

int FontFace::textWidth(const char *text) const {
    int pen = 0; // 1/64 pixel
    uint32_t previous = 0;
    while (*text) {
        const uint32_t codepoint = nextCodepoint(text);
        const FontGlyph *glyph = find(codepoint);
        // A code point without a glyph is measured as '?'; if the face lacks '?' too it adds
        // nothing and previous stays, so the glyphs on either side of it kern as neighbours.
        if (!glyph)
            glyph = find('?');
        if (!glyph)
            continue;
        // previous is 0 only before the first glyph, so the first glyph gets no kerning.
        if (previous)
            pen += kerningOf(previous, glyph->codepoint);
        pen += glyph->advance;
        previous = glyph->codepoint;
    }
    // Rounds the 1/64 pixel sum to the nearest pixel: 95 gives 127 / 64 = 1, and 100 gives 132 /
    // 64 = 2.
    return (pen + 32) / 64;
}

const FontFace *scaledFace(const FontFace *face, int scale) {
    // Only the two faces that have twins change, and only at scale 2.
    if (scale == 2) {
        if (face == &kNormalFont)
            return &kNormalFont2x;
        if (face == &kReadoutFont)
            return &kReadoutFont2x;
    }
    return face;
}

uint32_t nextCodepoint(const char *&text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char lead = p[0];
    int extra = 0;
    uint32_t codepoint = 0;
    if (lead < 0x80) {
        text += 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // A lead byte 110xxxxx starts two bytes: for é, 0xC3 0xA9, codepoint is 0x03 here and
        // (0x03 << 6) | 0x29 = 0xE9 after the loop.
        extra = 1;
        codepoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        codepoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        codepoint = lead & 0x07;
    } else {
        // A continuation byte, or 0xF8 and above, cannot start a sequence, so only this one byte
        // is consumed.
        text += 1;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        // A cut sequence stops before the byte that breaks it, so the terminator is never passed.
        if ((p[i] & 0xC0) != 0x80) {
            text += i;
            return 0xFFFD;
        }
        codepoint = (codepoint << 6) | (p[i] & 0x3F);
    }
    text += extra + 1;
    return codepoint;
}

} // namespace brumvex
