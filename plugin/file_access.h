// The bank file's way to the disk: reading a regular file without blocking, and publishing a
// complete new file in one step. One implementation per platform.
#ifndef BRUMVEX_PLUGIN_FILE_ACCESS_H
#define BRUMVEX_PLUGIN_FILE_ACCESS_H

#include <cstddef>
#include <string>

enum class ReadOutcome {
    Read,    // got holds the bytes read
    Missing, // nothing of that name
    Failed,  // there, but no regular file, or unreadable
};

// Reads up to capacity bytes of the regular file at path (UTF-8). Never blocks and never opens
// anything but a regular file: a FIFO or device named like the file would hold or disturb the
// host's plug-in scan.
ReadOutcome readRegularFile(const std::string &path, unsigned char *data, std::size_t capacity,
                            std::size_t &got);

// Writes size bytes to a new temporary file beside path, flushes it to the disk and moves it onto
// path, so no reader ever sees a partial file. With replace false an existing file stays and the
// call fails. On failure nothing is left behind and path is as it was.
bool publishFile(const std::string &path, const unsigned char *data, std::size_t size,
                 bool replace);

#endif
