// The preset bank's file access on Windows: UTF-8 names through the UTF-16 calls, any length.
#include "instrument/file_access.h"

#include <windows.h>

#include <atomic>

#include "platform/wide_text.h"

namespace brumvex {

FileRead readRegularFile(const std::string &path, unsigned char *data, size_t capacity,
                         size_t &got) {
    got = 0;
    // Shared for everyone, so a user's editor or another host keeps its access.
    const HANDLE file = CreateFileW(brumvex::systemPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing
                                                                              : FileRead::Refused;
    }
    // A folder does not open this way; anything but a disk file (a pipe, a console) is refused.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return FileRead::Refused;
    }
    while (got < capacity) {
        DWORD n = 0;
        const DWORD want =
            static_cast<DWORD>(capacity - got < 0x10000000 ? capacity - got : 0x10000000);
        if (!ReadFile(file, data + got, want, &n, nullptr) || n == 0)
            break;
        got += n;
    }
    CloseHandle(file);
    return FileRead::Read;
}

namespace {

bool publishFile(const std::string &path, const unsigned char *data, size_t size, bool replace) {
    static std::atomic<unsigned> counter{0};
    const std::wstring target = brumvex::systemPath(path);
    const std::wstring temp = target + L".tmp." + std::to_wstring(GetCurrentProcessId()) + L"." +
                              std::to_wstring(counter.fetch_add(1));
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < size) {
        DWORD n = 0;
        const DWORD want =
            static_cast<DWORD>(size - written < 0x10000000 ? size - written : 0x10000000);
        if (!WriteFile(file, data + written, want, &n, nullptr) || n == 0)
            ok = false;
        else
            written += n;
    }
    if (ok && !FlushFileBuffers(file))
        ok = false;
    if (!CloseHandle(file))
        ok = false;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (ok)
        ok = MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0)) != 0;
    if (!ok)
        DeleteFileW(temp.c_str());
    return ok;
}

} // namespace

bool replaceFileWhole(const std::string &path, const unsigned char *data, size_t size) {
    return publishFile(path, data, size, true);
}

bool createFileWhole(const std::string &path, const unsigned char *data, size_t size) {
    return publishFile(path, data, size, false);
}

} // namespace brumvex
