// mkinfo's file system on POSIX systems.
#include "relcheck/release_folder.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brumvex::relcheck {

const char *const kPathSeparators = "/";

std::string realPath(const std::string &path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return {};
    return resolved;
}

std::string storedName(const std::string &, const std::string &name) {
    // A POSIX folder holds its names byte for byte as given.
    return name;
}

namespace {

// The most links followed in a row, as Linux follows at most (its SYMLOOP_MAX).
constexpr int kMaxLinkHops = 40;

// Where a name sits: the identity of the folder that holds it and its last component.
struct Place {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

// False when the folder cannot be looked at or the last component names no entry of its own
// ("", "." or "..").
bool placeOf(const std::string &path, Place &place) {
    const size_t slash = path.find_last_of('/');
    std::string folder = ".";
    place.name = path;
    if (slash != std::string::npos) {
        folder = slash == 0 ? "/" : path.substr(0, slash);
        place.name = path.substr(slash + 1);
    }
    if (place.name.empty() || place.name == "." || place.name == "..")
        return false;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return false;
    place.device = st.st_dev;
    place.inode = st.st_ino;
    return true;
}

bool samePlace(const Place &a, const Place &b) {
    return a.device == b.device && a.inode == b.inode && a.name == b.name;
}

// A link's text; empty when it cannot be read whole.
std::string linkText(const std::string &path) {
    char text[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), text, sizeof text);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text)
        return {};
    return std::string(text, static_cast<size_t>(length));
}

} // namespace

bool reachesFile(const std::string &path, const std::string &target) {
    Place goal;
    if (!placeOf(target, goal))
        return false;
    struct stat goalStat;
    const bool goalIsFile = lstat(target.c_str(), &goalStat) == 0 && !S_ISLNK(goalStat.st_mode);
    // Follows path's links one at a time as the system would, watching for target's place on the
    // way: that finds a link to a target not yet written, and stops at a link in target's own name
    // as writing target will.
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        Place here;
        if (!placeOf(current, here))
            return false;
        if (samePlace(here, goal))
            return true;
        struct stat st;
        if (lstat(current.c_str(), &st) != 0)
            return false;
        if (!S_ISLNK(st.st_mode))
            return goalIsFile && st.st_dev == goalStat.st_dev && st.st_ino == goalStat.st_ino;
        const std::string link = linkText(current);
        if (link.empty())
            return false;
        // A relative link counts from the folder that holds it.
        const size_t slash = current.find_last_of('/');
        current = link[0] == '/' || slash == std::string::npos
                      ? link
                      : current.substr(0, slash + 1) + link;
    }
    return false;
}

bool isDirectory(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool statFile(const std::string &path, bool &regular) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    regular = S_ISREG(st.st_mode);
    return true;
}

bool entryExists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string systemError() {
    return std::strerror(errno);
}

namespace {

bool writeAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

} // namespace

std::string writeTempFile(const std::string &folder, const std::string &text) {
    std::string temp = folder + "/.MERvO.nfo.XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return {};
    const bool written = writeAll(fd, text) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    const int saved = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(temp.c_str());
        errno = written ? errno : saved;
        return {};
    }
    return temp;
}

bool moveIntoPlace(const std::string &from, const std::string &to, bool replace,
                   std::string &error) {
    if (replace) {
        if (rename(from.c_str(), to.c_str()) == 0)
            return true;
    } else {
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EINVAL || errno == ENOSYS) {
            // No such rename on this file system: a hard link never replaces either.
            if (link(from.c_str(), to.c_str()) == 0) {
                unlink(from.c_str());
                return true;
            }
        }
        if (errno == EEXIST) {
            error = to + " already exists (pass --force to replace it)";
            return false;
        }
    }
    error = "cannot create " + to + ": " + std::strerror(errno);
    return false;
}

void deleteFile(const std::string &path) {
    unlink(path.c_str());
}

bool runInFolder(const std::string &folder, const std::function<bool()> &body) {
    int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool result = false;
    if (home >= 0 && chdir(folder.c_str()) == 0) {
        result = body();
        if (fchdir(home) != 0)
            result = false;
    }
    if (home >= 0)
        close(home);
    return result;
}

std::string displayPath(const std::string &path) {
    return path;
}

} // namespace brumvex::relcheck
