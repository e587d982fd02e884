// The compiled-in fonts: every glyph the kit draws is there and found, texts measure as drawn.
#include <cstring>

#include <gtest/gtest.h>

#include "editor/kit/draw_context.h"
#include "editor/kit/font.h"

using namespace brumvex;

TEST(KitFont, EveryGlyphTheKitDrawsIsFound) {
    // Both compiled-in faces must cover the same set of characters.
    for (const FontFace *face : {&kNormalFont, &kReadoutFont}) {
        // This covers printable ASCII, space through tilde.
        for (uint32_t c = 32; c < 127; ++c)
            EXPECT_NE(face->find(c), nullptr) << face->name << " " << c;
        // The menu list's check mark and the menu's arrow.
        for (uint32_t c : {0x2713u, 0x25BEu})
            EXPECT_NE(face->find(c), nullptr) << face->name << " U+" << std::hex << c;
        // The glyph table must be strictly increasing by code point, so no character is listed
        // twice.
        for (int i = 1; i < face->glyphCount; ++i)
            EXPECT_LT(face->glyphs[i - 1].codepoint, face->glyphs[i].codepoint) << face->name;
        // A character missing from the face must give null, not a neighbouring glyph.
        EXPECT_EQ(face->find(0x4E00), nullptr);
    }
}

TEST(KitFont, Utf8Decoding) {
    // Each case gives the text, the code point expected first, and how many bytes that read must
    // consume.
    const struct {
        const char *text;
        uint32_t first;
        size_t length;
    } cases[] = {
        {"A", 'A', 1},
        {"\u2713x", 0x2713, 3},
        {"\xC2\xB5", 0xB5, 2},
        {"\xF0\x9F\x8E\xB9", 0x1F3B9, 4},
        {"\xE2\x9C", 0xFFFD, 2}, // cut before the terminator: stops there
        {"\xFF", 0xFFFD, 1},
        {"\xE2"
         "A",
         0xFFFD, 1},
    };
    // nextCodepoint advances p past what it read, so the pointer difference is the number of bytes
    // consumed. A sequence cut short gives U+FFFD and stops at the terminator after 2 bytes. A bad
    // lead byte consumes only itself, so in the last case the 'A' is left to be read next.
    for (const auto &c : cases) {
        const char *p = c.text;
        EXPECT_EQ(nextCodepoint(p), c.first) << c.text;
        EXPECT_EQ(static_cast<size_t>(p - c.text), c.length) << c.text;
    }
}

TEST(KitFont, TextIsDrawnWhereItIsMeasuredAndCutToItsRectangle) {
    // The canvas starts all white, so any pixel that changes is ink from the string.
    std::vector<uint32_t> pixels(200 * 20, 0xFFFFFFFFu);
    CDrawContext context(pixels.data(), 200, 20);
    context.setFont(&kNormalFont);
    const char *text = "square10";
    // For eight characters the measured width should fall between 30 and 60 pixels.
    const int width = kNormalFont.textWidth(text);
    EXPECT_GT(width, 30);
    EXPECT_LT(width, 60);
    context.drawString(text, CRect(10, 0, 190, 20), CHoriTxtAlign::Left);
    // These bounds start inverted, so the first ink pixel found sets all four.
    int left = 200, right = -1, top = 20, bottom = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            if (pixels[y * 200 + x] != 0xFFFFFFFFu) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Ink may start one pixel inside the rectangle's left edge at 10. Its right end must lie
    // within 2 pixels of 10 plus the measured width.
    EXPECT_GE(left, 10);
    EXPECT_LE(left, 11);
    EXPECT_NEAR(right + 1 - 10, width, 2);
    // Capitals and digits centred on the rectangle's middle row.
    EXPECT_NEAR((top + bottom) / 2.0, 10.0, 2.0);
    // A rectangle narrower than the text cuts it.
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    // The rectangle now ends at x = 20, so every column from 20 on must stay white.
    context.drawString(text, CRect(10, 0, 20, 20), CHoriTxtAlign::Left);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 200; ++x)
            ASSERT_EQ(pixels[y * 200 + x], 0xFFFFFFFFu);
}
