// Finding the plug-in's directory on POSIX systems, from the loaded library's own path.
#include "plugin/plugin_directory.h"

#include <dlfcn.h>

namespace brumvex {

std::string findPluginDirectory() {
    Dl_info info{};
    // Any address inside this library names the library, whichever path the host loaded it by.
    if (dladdr(reinterpret_cast<void *>(&findPluginDirectory), &info) == 0 ||
        info.dli_fname == nullptr)
        return std::string();
    const std::string file(info.dli_fname);
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return file.substr(0, slash + 1);
}

} // namespace brumvex
