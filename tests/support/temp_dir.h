// A temporary folder for one test, removed with everything in it, read-only entries included.
#ifndef BRUMVEX_TESTS_SUPPORT_TEMP_DIR_H
#define BRUMVEX_TESTS_SUPPORT_TEMP_DIR_H

#include <string>

namespace test_support {

// A fresh folder "<prefix>-XXXXXX" under $TMPDIR (or the system's temporary folder). Throws
// std::runtime_error when it cannot be made.
class TempDir {
public:
    explicit TempDir(const std::string &prefix = "brumvex-test");
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Without a trailing "/".
    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }

private:
    std::string dir;
};

// Removes path and everything below it, first giving its owner access to every folder and file
// so that entries a test made read-only go too. Symbolic links are removed, never followed.
// Records a test failure when something stays behind.
void removeTree(const std::string &path);

} // namespace test_support

#endif
