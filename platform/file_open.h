// Opening a file by a UTF-8 name, in the form each platform takes it.
#ifndef BRUMVEX_PLATFORM_FILE_OPEN_H
#define BRUMVEX_PLATFORM_FILE_OPEN_H

#include <cstdio>
#include <string>

namespace brumvex {

// fopen with a UTF-8 name (any length on Windows). mode as for fopen; use "b" for byte-exact
// files, since Windows turns "\n" into "\r\n" in text mode.
std::FILE *openFile(const std::string &utf8Name, const char *mode);

// Removes a file by its UTF-8 name; true when it is gone.
bool removeFile(const std::string &utf8Name);

} // namespace brumvex

#endif
