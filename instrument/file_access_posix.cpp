// The preset bank's file access on POSIX systems.
#include "instrument/file_access.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brumvex {

namespace {

// Opens path for reading only when it is a regular file. The check after opening catches an
// entry swapped in meanwhile. Returns -1 with errno set on failure, ENOENT only when nothing is
// there.
int openRegularFile(const std::string &path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

} // namespace

FileRead readRegularFile(const std::string &path, unsigned char *data, size_t capacity,
                         size_t &got) {
    got = 0;
    const int fd = openRegularFile(path);
    if (fd < 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Refused;
    while (got < capacity) {
        const ssize_t n = ::read(fd, data + got, capacity - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return FileRead::Read;
}

namespace {

// Moves from onto to without ever replacing an existing file.
bool moveNoReplace(const std::string &from, const std::string &to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // No such rename on this file system: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool publishFile(const std::string &path, const unsigned char *data, size_t size, bool replace) {
    // A name of our own rather than mkstemp, so the file gets the user's usual permissions.
    static std::atomic<unsigned> counter{0};
    const std::string tempPath =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<size_t>(n);
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = replace ? std::rename(tempPath.c_str(), path.c_str()) == 0
                     : moveNoReplace(tempPath, path);
    if (!ok)
        std::remove(tempPath.c_str());
    return ok;
}

} // namespace

bool replaceFileWhole(const std::string &path, const unsigned char *data, size_t size) {
    return publishFile(path, data, size, true);
}

bool createFileWhole(const std::string &path, const unsigned char *data, size_t size) {
    return publishFile(path, data, size, false);
}
} // namespace brumvex
