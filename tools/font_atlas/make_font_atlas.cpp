// Run by hand (make_font_atlas.sh): renders TrueType faces with FreeType into glyph coverage tables
// and writes them as C++ source for the kit, so that neither the build nor the plug-in needs a
// font file or FreeType.
//
// make_font_atlas OUT.cpp --face VARIABLE FONT_FILE PIXEL_SIZE [--face ...]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace brumvex {

namespace {

// Printable ASCII and the few symbols the kit draws (check mark, menu arrow, dot, dash, degree),
// in rising order: the kit finds glyphs by binary search.
std::vector<uint32_t> wantedCodepoints() {
    std::vector<uint32_t> codepoints;
    for (uint32_t c = 32; c < 127; ++c)
        codepoints.push_back(c);
    // Added after the ASCII run in no particular order: 0x2713 comes before 0x25B4 here although
    // it is larger, so this sort is what makes the whole list rise.
    for (uint32_t c : {0x00B0u, 0x00B5u, 0x00B7u, 0x2013u, 0x2713u, 0x25B4u, 0x25BEu})
        codepoints.push_back(c);
    std::sort(codepoints.begin(), codepoints.end());
    return codepoints;
}

// One rendered glyph. offset is the index of its first byte in the face's coverage array, and
// width times height bytes follow row by row; left and top are FreeType's bitmap placement, and
// advance is kept as FreeType gives it, in 1/64 pixel units.
struct Glyph {
    uint32_t codepoint;
    uint32_t offset;
    int width, height, left, top, advance;
};

struct Face {
    std::string variable;
    std::string path;
    int pixelSize;
};

// Family and style as the font reports them, with "?" for a missing family; for example, family
// "Sans" with style "Bold" gives "Sans Bold".
std::string faceName(FT_Face face) {
    std::string name = face->family_name ? face->family_name : "?";
    if (face->style_name)
        name += std::string(" ") + face->style_name;
    return name;
}

// Renders every wanted codepoint of one face at its pixel size, then writes the coverage, glyph
// and kerning tables and the face that points at them. Returns false, with the face closed, if the
// font cannot be opened, sized or rendered.
bool writeFace(FILE *out, FT_Library library, const Face &request) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, request.path.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "make_font_atlas: cannot open %s\n", request.path.c_str());
        return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(request.pixelSize)) != 0) {
        std::fprintf(stderr, "make_font_atlas: %s has no size %d\n", request.path.c_str(),
                     request.pixelSize);
        FT_Done_Face(face);
        return false;
    }
    std::vector<Glyph> glyphs;
    std::vector<unsigned char> coverage;
    for (uint32_t codepoint : wantedCodepoints()) {
        const FT_UInt index = FT_Get_Char_Index(face, codepoint);
        // Index 0 is FreeType's missing glyph, so the codepoint is left out and the glyph table
        // can have fewer entries than wantedCodepoints.
        if (index == 0)
            continue;
        // Hinted outlines rendered with 8-bit coverage: crisp stems at the small sizes used.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            std::fprintf(stderr, "make_font_atlas: cannot render U+%04X\n", codepoint);
            FT_Done_Face(face);
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap &bitmap = slot->bitmap;
        Glyph glyph{codepoint,
                    static_cast<uint32_t>(coverage.size()),
                    static_cast<int>(bitmap.width),
                    static_cast<int>(bitmap.rows),
                    slot->bitmap_left,
                    slot->bitmap_top,
                    static_cast<int>(slot->advance.x)};
        // pitch can exceed width by row padding, so each row is found from its own start and only
        // width bytes are kept, which packs the coverage tightly.
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char *line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            coverage.insert(coverage.end(), line, line + bitmap.width);
        }
        glyphs.push_back(glyph);
    }

    struct Pair {
        uint32_t first, second;
        long adjust;
    };
    std::vector<Pair> kerning;
    // Both loops walk glyphs in rising codepoint order, so the table comes out sorted by first,
    // then second codepoint. Pairs with a zero adjustment are left out.
    if (FT_HAS_KERNING(face)) {
        for (const Glyph &a : glyphs) {
            for (const Glyph &b : glyphs) {
                FT_Vector delta{0, 0};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.codepoint),
                                   FT_Get_Char_Index(face, b.codepoint), FT_KERNING_DEFAULT,
                                   &delta) == 0 &&
                    delta.x != 0)
                    kerning.push_back({a.codepoint, b.codepoint, delta.x});
            }
        }
    }

    const std::string &v = request.variable;
    std::fprintf(out, "\n// %s at %d pixels.\n", faceName(face).c_str(), request.pixelSize);
    std::fprintf(out, "const unsigned char %sCoverage[] = {", v.c_str());
    for (size_t i = 0; i < coverage.size(); ++i)
        std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n    " : "", coverage[i]);
    // The closing 0 keeps the array non-empty even when no glyph has pixels, since C++ has no
    // zero-length arrays; no glyph's offset counts it.
    std::fprintf(out, "\n    0};\n\n");
    std::fprintf(out, "const FontGlyph %sGlyphs[] = {\n", v.c_str());
    for (const Glyph &g : glyphs)
        std::fprintf(out, "    {0x%04X, %u, %d, %d, %d, %d, %d},\n", g.codepoint, g.offset, g.width,
                     g.height, g.left, g.top, g.advance);
    std::fprintf(out, "};\n\n");
    std::fprintf(out, "const FontKerning %sKerning[] = {\n", v.c_str());
    for (const Pair &p : kerning)
        std::fprintf(out, "    {0x%04X, 0x%04X, %ld},\n", p.first, p.second, p.adjust);
    // The all-ones row likewise keeps the table non-empty; the count written into the face is
    // kerning.size(), which leaves it out.
    std::fprintf(out, "    {0xFFFFFFFF, 0xFFFFFFFF, 0},\n};\n\n");

    // Size metrics are 26.6 fixed point, and adding 63 before dividing rounds up to whole pixels:
    // an ascender of 900 gives (900 + 63) / 64 = 15. The descender is negative, so it is negated
    // first.
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) / 64);
    const int descent = static_cast<int>((-face->size->metrics.descender + 63) / 64);
    // The tables sit in the anonymous namespace that main opens; it is closed for the face object,
    // which must be visible outside the file, and reopened for the next face.
    std::fprintf(out, "} // namespace\n\n");
    std::fprintf(out,
                 "const FontFace %s = {\"%s\", %d, %d, %d, %sGlyphs, %zu, %sKerning, %zu, "
                 "%sCoverage};\n\nnamespace {\n",
                 v.c_str(), faceName(face).c_str(), request.pixelSize, ascent, descent, v.c_str(),
                 glyphs.size(), v.c_str(), kerning.size(), v.c_str());
    FT_Done_Face(face);
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: make_font_atlas OUT.cpp --face VARIABLE FONT_FILE PIXEL_SIZE [...]\n");
    return 2;
}

} // namespace

} // namespace brumvex

using namespace brumvex;

int main(int argc, char **argv) {
    if (argc < 6)
        return usage();
    std::vector<Face> faces;
    // Each face takes exactly four words, and i + 3 >= argc catches an incomplete group: with argc
    // 9, the group starting at 6 has no size.
    for (int i = 2; i < argc; i += 4) {
        if (i + 3 >= argc || std::strcmp(argv[i], "--face") != 0)
            return usage();
        const int size = std::atoi(argv[i + 3]);
        if (size < 4 || size > 64)
            return usage();
        faces.push_back({argv[i + 1], argv[i + 2], size});
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "make_font_atlas: FreeType does not start\n");
        return 1;
    }
    const std::string path = argv[1];
    const std::string temporary = path + ".part";
    FILE *out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "make_font_atlas: cannot write %s\n", temporary.c_str());
        FT_Done_FreeType(library);
        return 1;
    }
    std::fprintf(out,
                 "// Generated by tools/font_atlas/make_font_atlas.sh from DejaVu Sans: do not "
                 "edit. Committed, so\n// that every machine builds the same pixels whatever "
                 "FreeType it has.\n");
    std::fprintf(out, "#include \"editor/kit/font.h\"\n\nnamespace brumvex {\n\nnamespace {\n");
    bool ok = true;
    // After a face fails, && skips the remaining faces, and the partial file is removed below.
    for (const Face &face : faces)
        ok = ok && writeFace(out, library, face);
    std::fprintf(out, "\n} // namespace\n\n} // namespace brumvex\n");
    ok = std::fclose(out) == 0 && ok;
    FT_Done_FreeType(library);
    // Renamed into place only when whole, so a failed run leaves no half file for the build.
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
