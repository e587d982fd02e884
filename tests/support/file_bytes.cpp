// Whole files read and written in one call, as bytes or as text.
#include "tests/support/file_bytes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

namespace test_support {

namespace {

// Paths are UTF-8 on every platform (Windows would read a plain string in its ANSI code page).
std::filesystem::path pathOf(const std::string &path) {
    return std::filesystem::u8path(path);
}

void writeRaw(const std::string &path, const char *data, std::size_t size) {
    std::ofstream out(pathOf(path), std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

} // namespace

std::vector<std::uint8_t> readBytes(const std::string &path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

std::string readText(const std::string &path) {
    std::ifstream in(pathOf(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    writeRaw(path, reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

void writeText(const std::string &path, std::string_view text) {
    writeRaw(path, text.data(), text.size());
}

bool fileExists(const std::string &path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::status(pathOf(path), ec));
}

} // namespace test_support
