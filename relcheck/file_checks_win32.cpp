// The checker's file checks on Windows: UTF-8 names through the UTF-16 calls, disk files only,
// opened read-only and shared with other readers.
#include "relcheck/file_checks.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace brumvex::relcheck {

namespace {

HANDLE handleOf(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

bool fileExists(const char *name) {
    const DWORD attributes = GetFileAttributesW(brumvex::systemPath(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool staysInFolder(const char *name) {
    // A colon anywhere is a drive ("C:x", "C:\x") or an alternate data stream ("name:stream");
    // a leading separator is the drive's root or, doubled, a share or device ("\\server\share").
    if (name[0] == '/' || name[0] == '\\')
        return false;
    for (const char *c = name; *c; ++c)
        if (*c == ':')
            return false;
    for (const char *part = name; *part;) {
        const char *end = part;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = *end ? end + 1 : end;
    }
    return true;
}

ReleaseFile::~ReleaseFile() {
    if (handle != -1)
        CloseHandle(handleOf(handle));
}

bool ReleaseFile::open(const char *name, bool sequential) {
    if (handle != -1)
        return false;
    // Read access only, and others may read meanwhile but not write: the content cannot change
    // under the check.
    const HANDLE file = CreateFileW(
        brumvex::systemPath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0), nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // A folder does not open without backup semantics; a device name ("CON", "NUL", "COM1")
    // opens as a character device and is refused here.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(file);
        return false;
    }
    handle = reinterpret_cast<intptr_t>(file);
    return true;
}

long long ReleaseFile::size() const {
    LARGE_INTEGER size;
    if (handle == -1 || !GetFileSizeEx(handleOf(handle), &size) || size.QuadPart < 0)
        return -1;
    return static_cast<long long>(size.QuadPart);
}

long long ReleaseFile::read(void *buffer, size_t size) {
    if (handle == -1)
        return -1;
    char *out = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < size) {
        const size_t left = size - done;
        const DWORD want = left < 0x40000000 ? static_cast<DWORD>(left) : 0x40000000;
        DWORD got = 0;
        if (!ReadFile(handleOf(handle), out + done, want, &got, nullptr))
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<long long>(done);
}

} // namespace brumvex::relcheck
