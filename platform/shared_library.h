// Loading a plug-in library by its UTF-8 file name, as the platform's hosts do.
#ifndef BRUMVEX_PLATFORM_SHARED_LIBRARY_H
#define BRUMVEX_PLATFORM_SHARED_LIBRARY_H

#include <string>

namespace brumvex {

// The file name ending of a plug-in library: ".so" or ".dll".
extern const char *const kLibrarySuffix;

// Loads the library with every reference resolved, kept to itself (no symbols for later loads).
// Null with a one-line reason in error when it cannot be loaded.
void *loadLibrary(const std::string &utf8Path, std::string &error);
void *findSymbol(void *library, const char *name);
void unloadLibrary(void *library);

} // namespace brumvex

#endif
