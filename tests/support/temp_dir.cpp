// A temporary folder for one test, removed with everything in it, read-only entries included.
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>
#include <vector>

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
    fs::path base = fs::temp_directory_path(ec);
    if (ec || base.empty())
        base = "/tmp";
    const std::string pattern = (base / (prefix + "-XXXXXX")).string();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr)
        throw std::runtime_error("cannot make a folder like " + pattern + ": " +
                                 std::strerror(errno));
    dir = text.data();
}

TempDir::~TempDir() {
    removeTree(dir);
}

void removeTree(const std::string &path) {
    if (path.empty())
        return;
    grantOwnerAccess(path);
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec)
        ADD_FAILURE() << "cannot remove " << path << ": " << ec.message();
}

} // namespace test_support
