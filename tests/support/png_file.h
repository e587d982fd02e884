// Pictures that tests leave for a person to look at: 8-bit RGB PNG files.
#ifndef BRUMVEX_TESTS_SUPPORT_PNG_FILE_H
#define BRUMVEX_TESTS_SUPPORT_PNG_FILE_H

#include <cstdint>
#include <string>

namespace test_support {

// Writes width x height pixels, 0x..RRGGBB row by row from the top (the top byte is left out);
// false when the file cannot be written.
bool writeRgbPng(const std::string &path, int width, int height, const std::uint32_t *pixels);

} // namespace test_support

#endif
