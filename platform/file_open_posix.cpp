// Opening a file by a UTF-8 name on POSIX systems: names are bytes.
#include "platform/file_open.h"

namespace brumvex {

std::FILE *openFile(const std::string &utf8Name, const char *mode) {
    return std::fopen(utf8Name.c_str(), mode);
}

bool removeFile(const std::string &utf8Name) {
    return std::remove(utf8Name.c_str()) == 0;
}

} // namespace brumvex
