// What a command-line program asks the system about itself and its files.
#ifndef BRUMVEX_PLATFORM_PROCESS_H
#define BRUMVEX_PLATFORM_PROCESS_H

#include <cstdio>
#include <string>

namespace brumvex {

// The running program's own file (UTF-8), or the empty text when it cannot be told.
std::string executablePath();

// True when the stream goes to a terminal (a console on Windows).
bool isTerminal(std::FILE *stream);

// True when both names lead to the same existing file.
bool sameFile(const std::string &utf8A, const std::string &utf8B);

} // namespace brumvex

#endif
