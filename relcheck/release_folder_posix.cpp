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
