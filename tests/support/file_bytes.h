// Whole files read and written in one call, as bytes or as text.
#ifndef BRUMVEX_TESTS_SUPPORT_FILE_BYTES_H
#define BRUMVEX_TESTS_SUPPORT_FILE_BYTES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Empty when the file cannot be read, so a missing file compares unequal to expected content.
std::vector<std::uint8_t> readBytes(const std::string &path);
std::string readText(const std::string &path);

// Replaces the file's content; records a test failure when it cannot be written.
void writeBytes(const std::string &path, const std::vector<std::uint8_t> &bytes);
void writeText(const std::string &path, std::string_view text);

bool fileExists(const std::string &path);

} // namespace test_support

#endif
