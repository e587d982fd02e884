// Finding the plug-in's directory on Windows: the module holding this code, its UTF-16 file name
// of any length, returned as UTF-8.
#include "plugin/plugin_directory.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace brumvex {

std::string findPluginDirectory() {
    HMODULE module = nullptr;
    // Any address inside this library names the library, whichever path the host loaded it by.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&findPluginDirectory), &module))
        return std::string();
    const std::string file = modulePath(module);
    const size_t slash = file.find_last_of("\\/");
    if (slash == std::string::npos)
        return std::string();
    return file.substr(0, slash + 1);
}

} // namespace brumvex
