// Loading a plug-in library on Windows: LoadLibraryExW by full name, its own folder searched for
// what it needs.
#include "platform/shared_library.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace brumvex {

const char *const kLibrarySuffix = ".dll";

void *loadLibrary(const std::string &utf8Path, std::string &error) {
    // No error boxes for a missing dependency or a damaged file: the caller reports.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library =
        LoadLibraryExW(systemPath(utf8Path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (library == nullptr)
        error = utf8Path + ": " + systemMessage(code);
    return library;
}

void *findSymbol(void *library, const char *name) {
    if (library == nullptr)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void unloadLibrary(void *library) {
    if (library)
        FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace brumvex
