// What a command-line program asks the system about itself and its files, on Linux.
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace brumvex {

std::string executablePath() {
    std::vector<char> path(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < path.size())
            return std::string(path.data(), static_cast<size_t>(n));
        path.resize(path.size() * 2);
    }
}

bool isTerminal(std::FILE *stream) {
    return isatty(fileno(stream)) == 1;
}

bool sameFile(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace brumvex
