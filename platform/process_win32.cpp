// What a command-line program asks the system about itself and its files, on Windows.
#include "platform/process.h"

#include <windows.h>

#include <io.h>

#include "platform/wide_text.h"

namespace brumvex {

namespace {

// The volume and index that name a file whatever path leads to it.
bool fileIdentity(const std::string &name, BY_HANDLE_FILE_INFORMATION &info) {
    const HANDLE file = CreateFileW(systemPath(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return ok;
}

} // namespace

std::string executablePath() {
    return modulePath(nullptr);
}

bool isTerminal(std::FILE *stream) {
    DWORD mode = 0;
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool sameFile(const std::string &a, const std::string &b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return fileIdentity(a, ia) && fileIdentity(b, ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

} // namespace brumvex
