// The bitmap resources as byte arrays compiled into the library (see embed_bitmap.cmake).
#include "editor/bitmaps/bitmap_resources.h"

namespace brumvex {

namespace embedded {
// Defined in another translation unit. Each array holds one bitmap file's bytes, and its _size
// holds the count that findBitmapResource returns beside it.
extern const unsigned char panel_101_bmp[];
extern const std::size_t panel_101_bmp_size;
extern const unsigned char panel_103_bmp[];
extern const std::size_t panel_103_bmp_size;
extern const unsigned char panel_104_bmp[];
extern const std::size_t panel_104_bmp_size;
extern const unsigned char panel_105_bmp[];
extern const std::size_t panel_105_bmp_size;
extern const unsigned char panel_106_bmp[];
extern const std::size_t panel_106_bmp_size;
extern const unsigned char panel_1101_bmp[];
extern const std::size_t panel_1101_bmp_size;
extern const unsigned char panel_1103_bmp[];
extern const std::size_t panel_1103_bmp_size;
extern const unsigned char panel_1104_bmp[];
extern const std::size_t panel_1104_bmp_size;
extern const unsigned char panel_1105_bmp[];
extern const std::size_t panel_1105_bmp_size;
extern const unsigned char panel_1106_bmp[];
extern const std::size_t panel_1106_bmp_size;
} // namespace embedded

// Returns pointers into arrays of static storage, so the bytes last as long as the loaded library
// and are never freed by the caller. Each id maps to exactly one array and its matching size.
BitmapResourceBytes findBitmapResource(int id) {
    switch (id) {
    case 101:
        return {embedded::panel_101_bmp, embedded::panel_101_bmp_size};
    case 103:
        return {embedded::panel_103_bmp, embedded::panel_103_bmp_size};
    case 104:
        return {embedded::panel_104_bmp, embedded::panel_104_bmp_size};
    case 105:
        return {embedded::panel_105_bmp, embedded::panel_105_bmp_size};
    case 106:
        return {embedded::panel_106_bmp, embedded::panel_106_bmp_size};
    case 1101:
        return {embedded::panel_1101_bmp, embedded::panel_1101_bmp_size};
    case 1103:
        return {embedded::panel_1103_bmp, embedded::panel_1103_bmp_size};
    case 1104:
        return {embedded::panel_1104_bmp, embedded::panel_1104_bmp_size};
    case 1105:
        return {embedded::panel_1105_bmp, embedded::panel_1105_bmp_size};
    case 1106:
        return {embedded::panel_1106_bmp, embedded::panel_1106_bmp_size};
    // 102 and every other unlisted id give a null pointer with size 0, which callers test to tell
    // a missing bitmap.
    default:
        return {nullptr, 0};
    }
}

} // namespace brumvex
