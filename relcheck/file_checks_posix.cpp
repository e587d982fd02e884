// The checker's file checks on POSIX systems.
#include "relcheck/file_checks.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brumvex::relcheck {

bool fileExists(const char *name) {
    struct stat st;
    return stat(name, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool staysInFolder(const char *name) {
    if (name[0] == '/')
        return false;
    for (const char *part = name; *part;) {
        const char *end = part;
        while (*end && *end != '/')
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

ReleaseFile::~ReleaseFile() {
    if (handle >= 0)
        close(static_cast<int>(handle));
}

bool ReleaseFile::open(const char *name, bool sequential) {
    struct stat st;
    if (handle >= 0 || stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // O_NONBLOCK: the name may have been swapped for a FIFO since the stat; opening must not
    // wait for a writer. It has no effect on the reads of a regular file.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    if (sequential)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    handle = fd;
    return true;
}

long long ReleaseFile::size() const {
    struct stat st;
    if (handle < 0 || fstat(static_cast<int>(handle), &st) != 0 || st.st_size < 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

long long ReleaseFile::read(void *buffer, size_t size) {
    if (handle < 0)
        return -1;
    char *out = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(static_cast<int>(handle), out + done, size - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long long>(done);
}

} // namespace brumvex::relcheck
