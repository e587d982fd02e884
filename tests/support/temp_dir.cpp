// A temporary folder for one test, removed with everything in it, read-only entries included.
#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace test_support {

namespace {

// Folders need owner rwx to list and empty them; files get owner rw for good measure.
void grantOwnerAccess(const fs::path &path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec)
        return;
    if (fs::is_directory(status)) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            grantOwnerAccess(it->path());
    } else if (fs::is_regular_file(status)) {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                        ec);
    }
}

} // namespace

TempDir::TempDir(const std::string &prefix) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec || base.empty())
        throw std::runtime_error("no folder for temporary files: " + ec.message());
    // A random name, taken only when nothing of that name exists yet (create_directory fails on
    // an existing entry): the standard library's own way to do what mkdtemp does.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937_64 random(std::random_device{}() ^
                           static_cast<unsigned long long>(
                               std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const fs::path candidate = base / name;
        if (fs::create_directory(candidate, ec) && !ec) {
            dir = candidate.generic_u8string();
            return;
        }
    }
    throw std::runtime_error("cannot make a folder like " + (base / prefix).string() + "-XXXXXX");
}

TempDir::~TempDir() {
    removeTree(dir);
}

void removeTree(const std::string &path) {
    if (path.empty())
        return;
    const fs::path tree = fs::u8path(path);
    grantOwnerAccess(tree);
    std::error_code ec;
    fs::remove_all(tree, ec);
    if (ec)
        ADD_FAILURE() << "cannot remove " << path << ": " << ec.message();
}

} // namespace test_support
