// What the preset bank asks of the file system: reading a regular file without blocking, and
// publishing a file whole. One implementation per platform (file_access_posix.cpp on Linux,
// file_access_win32.cpp on Windows, where names are UTF-8).
#ifndef BRUMVEX_INSTRUMENT_FILE_ACCESS_H
#define BRUMVEX_INSTRUMENT_FILE_ACCESS_H

#include <cstddef>
#include <string>

namespace brumvex {

enum class FileRead {
    Read,    // the file was opened; got counts the bytes read before its end or an error
    Missing, // nothing is at the path
    Refused, // something is there but may not be read, or is not a regular file
};

// Reads up to capacity bytes of the regular file at path into data. Never blocks: a FIFO named
// like the file would otherwise hold a host's plug-in scan until something wrote to it. Anything
// but a regular file (folder, FIFO, device, socket) is refused without being opened, since
// opening some devices acts on them.
FileRead readRegularFile(const std::string &path, unsigned char *data, size_t capacity,
                         size_t &got);

// Writes size bytes to a new file beside path, with the user's usual permissions, syncs it to
// the disk and renames it onto path, so that no reader ever sees a partial file. Returns false,
// leaving path untouched and no temporary file behind, on any failure.
bool replaceFileWhole(const std::string &path, const unsigned char *data, size_t size);

// As replaceFileWhole, but only where nothing is at path yet: a file that appears there meanwhile
// (another instance creating the same bank) is never replaced, and the call returns false.
bool createFileWhole(const std::string &path, const unsigned char *data, size_t size);
} // namespace brumvex

#endif
