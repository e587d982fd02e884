// Opening release files safely: regular files only, read-only, never blocking. Names are UTF-8.
// One implementation per platform.
#pragma once

#include <cstddef>

namespace relcheck {

// True when something of that name exists and is not a directory (a FIFO or device counts).
bool fileExists(const char *name);

// True for a relative name that stays inside the current folder: not absolute, no ".." part, and
// on Windows none of its other ways out (a drive, a share, a stream).
bool staysInFolder(const char *name);

// Opens a regular file for reading only, shared with other readers. Anything else (FIFO, device,
// socket, directory, a dangling or looping link) is refused before it could block or have side
// effects. Returns a file descriptor or -1.
int openRegularFile(const char *name);

// The open file's size in bytes, or -1 when it cannot be told.
long long fileSize(int fd);

// Reads up to size bytes, retrying short reads and interruptions. Returns the number of bytes
// read (less than size only at end of file) or -1 on error.
long long readFully(int fd, void *buffer, size_t size);

void closeFile(int fd);

} // namespace relcheck
