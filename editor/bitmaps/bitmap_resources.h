// The editor's bitmaps by resource id: the panel (101) and the control skins (103 to 106), and the
// same drawn at twice the size (1101, 1103 to 1106).
#ifndef BRUMVEX_EDITOR_BITMAPS_BITMAP_RESOURCES_H
#define BRUMVEX_EDITOR_BITMAPS_BITMAP_RESOURCES_H

#include <cstddef>

namespace brumvex {

struct BitmapResourceBytes {
    const unsigned char *data;
    std::size_t size;
};

// The BMP file bytes of bitmap resource id (101, 103 to 106, 1101, 1103 to 1106), or {nullptr, 0}.
BitmapResourceBytes findBitmapResource(int id);

} // namespace brumvex

#endif
