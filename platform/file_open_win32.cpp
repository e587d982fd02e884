// Opening a file by a UTF-8 name on Windows: through the UTF-16 functions, long names included.
#include "platform/file_open.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace brumvex {

std::FILE *openFile(const std::string &utf8Name, const char *mode) {
    return _wfopen(systemPath(utf8Name).c_str(), widen(mode).c_str());
}

bool removeFile(const std::string &utf8Name) {
    return DeleteFileW(systemPath(utf8Name).c_str()) != 0;
}

} // namespace brumvex
