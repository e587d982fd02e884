// Loading a plug-in library on POSIX systems: dlopen, now and local.
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace brumvex {

const char *const kLibrarySuffix = ".so";

void *loadLibrary(const std::string &utf8Path, std::string &error) {
    dlerror();
    void *library = dlopen(utf8Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *why = dlerror();
        error = why ? why : "cannot load " + utf8Path;
    }
    return library;
}

void *findSymbol(void *library, const char *name) {
    return library ? dlsym(library, name) : nullptr;
}

void unloadLibrary(void *library) {
    if (library)
        dlclose(library);
}

} // namespace brumvex
