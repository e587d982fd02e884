#!/usr/bin/env bash
# Redraws the editor's glyph tables (editor/kit/font_atlas.cpp, and font_atlas_2x.cpp with the same
# faces at twice the pixel size for the panel at 2x) from DejaVu Sans with this machine's FreeType. Run by hand after changing a face or a size; the result is committed, and a
# change shows in the editor's golden images (update them on purpose, see the README).
# Needs libfreetype-dev and fonts-dejavu-core.
set -euo pipefail
cd "$(dirname "$0")/../.."
fonts=/usr/share/fonts/truetype/dejavu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -O2 -Wall -Wextra tools/font_atlas/make_font_atlas.cpp -o "$tmp/make_font_atlas" \
    $(pkg-config --cflags --libs freetype2)
"$tmp/make_font_atlas" editor/kit/font_atlas.cpp \
    --face kNormalFont "$fonts/DejaVuSans.ttf" 10 \
    --face kReadoutFont "$fonts/DejaVuSans-Bold.ttf" 11
# Rendered at twice the size, not scaled up: the panel at 2x gets glyphs hinted for its pixels.
"$tmp/make_font_atlas" editor/kit/font_atlas_2x.cpp \
    --face kNormalFont2x "$fonts/DejaVuSans.ttf" 20 \
    --face kReadoutFont2x "$fonts/DejaVuSans-Bold.ttf" 22
echo "wrote editor/kit/font_atlas.cpp and editor/kit/font_atlas_2x.cpp"
