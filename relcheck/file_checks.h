// The checker's file checks: names that stay inside the release folder, and release files read
// safely (regular files only, read-only, never blocking). One implementation per platform
// (file_checks_posix.cpp on Linux, file_checks_win32.cpp on Windows, where names are UTF-8).
#ifndef BRUMVEX_RELCHECK_FILE_CHECKS_H
#define BRUMVEX_RELCHECK_FILE_CHECKS_H

#include <cstddef>
#include <cstdint>

namespace brumvex::relcheck {

// True when something of that name exists and is not a directory (a FIFO or device counts).
bool fileExists(const char *name);

// True for a relative name that stays inside the current folder: not absolute, no ".." part.
bool staysInFolder(const char *name);

// A regular file opened for reading only; closed with the object, which has one owner.
class ReleaseFile {
public:
    ReleaseFile() = default;
    ReleaseFile(const ReleaseFile &) = delete;
    ReleaseFile &operator=(const ReleaseFile &) = delete;
    ~ReleaseFile();

    // Anything but a regular file (FIFO, device, socket, directory, a dangling or looping link)
    // is refused before it could block or have side effects. sequential tells the system the
    // file will be read once from start to end.
    bool open(const char *name, bool sequential = false);

    // Size in bytes as the file system reports it now, or -1.
    long long size() const;

    // Reads up to size bytes, retrying short reads and interruptions. Returns the number of bytes
    // read (less than size only at end of file) or -1 on error.
    long long read(void *buffer, size_t size);

private:
    intptr_t handle = -1;
};

} // namespace brumvex::relcheck

#endif
