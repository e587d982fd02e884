// The bank file's way to the disk on POSIX systems.
#include "plugin/file_access.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Devices, folders, FIFOs and sockets are not even opened (opening some devices acts on them);
// the check after opening catches an entry swapped in meanwhile. -1 with errno set on failure,
// ENOENT only when nothing is there.
int openRegular(const std::string &path) {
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

} // namespace

ReadOutcome readRegularFile(const std::string &path, unsigned char *data, std::size_t capacity,
                            std::size_t &got) {
    got = 0;
    const int fd = openRegular(path);
    if (fd < 0)
        return errno == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    while (got < capacity) {
        const ssize_t n = ::read(fd, data + got, capacity - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return ReadOutcome::Read;
}

bool publishFile(const std::string &path, const unsigned char *data, std::size_t size,
                 bool replace) {
    // A name of our own rather than mkstemp, so the file gets the user's usual permissions.
    static std::atomic<unsigned> counter{0};
    const std::string tempPath =
        path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter.fetch_add(1));
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            written += static_cast<std::size_t>(n);
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ok = replace ? std::rename(tempPath.c_str(), path.c_str()) == 0
                     : moveNoReplace(tempPath, path);
    if (!ok)
        ::unlink(tempPath.c_str());
    return ok;
}
