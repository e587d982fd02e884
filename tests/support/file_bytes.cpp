// Whole files read and written in one call, as bytes or as text.
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace test_support {

namespace {

void writeRaw(const std::string &path, const char *data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

} // namespace

std::vector<std::uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    writeRaw(path, reinterpret_cast<const char *>(bytes.data()), bytes.size());
}

void writeText(const std::string &path, std::string_view text) {
    writeRaw(path, text.data(), text.size());
}

bool fileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace test_support
