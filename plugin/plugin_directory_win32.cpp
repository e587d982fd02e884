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
    // A full buffer means the name was cut: grow until it fits (names reach 32767 units).
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0)
            return std::string();
        if (length < file.size()) {
            file.resize(length);
            break;
        }
        if (file.size() >= 0x10000)
            return std::string();
        file.resize(file.size() * 2);
    }
    const size_t slash = file.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::string();
    return brumvex::narrow(file.substr(0, slash + 1));
}

} // namespace brumvex
