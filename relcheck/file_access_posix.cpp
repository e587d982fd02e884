// Opening release files safely on POSIX systems: regular files only, read-only, never blocking.
#include "relcheck/file_access.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace relcheck {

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

int openRegularFile(const char *name) {
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // O_NONBLOCK: the name may have been swapped for a FIFO since the stat; opening must not
    // wait for a writer. It has no effect on the reads of a regular file.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    // Every file is read once from start to end.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

long long fileSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

long long readFully(int fd, void *buffer, size_t size) {
    char *out = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, out + done, size - done);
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

void closeFile(int fd) {
    if (fd >= 0)
        close(fd);
}

} // namespace relcheck
