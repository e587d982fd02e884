// mkinfo's file system on Windows: UTF-8 names through the UTF-16 calls, any length.
#include "relcheck/release_folder.h"

#include <windows.h>

#include <string>

#include "platform/wide_text.h"

namespace brumvex::relcheck {

const char *const kPathSeparators = "/\\";

namespace {

DWORD lastError = 0;

std::wstring wide(const std::string &path) {
    return brumvex::systemPath(path);
}

// "\\?\C:\a\b" or "\\?\UNC\server\share\a" as "C:/a/b" or "//server/share/a".
std::string plainName(std::wstring name) {
    if (name.rfind(L"\\\\?\\UNC\\", 0) == 0)
        name = L"\\\\" + name.substr(8);
    else if (name.rfind(L"\\\\?\\", 0) == 0)
        name = name.substr(4);
    for (wchar_t &c : name)
        if (c == L'\\')
            c = L'/';
    return brumvex::narrow(name);
}

} // namespace

std::string realPath(const std::string &path) {
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        lastError = GetLastError();
        return {};
    }
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            lastError = GetLastError();
            CloseHandle(handle);
            return {};
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(length + 1);
    }
    CloseHandle(handle);
    std::string plain = plainName(name);
    // A drive's root keeps its separator ("C:/"); any other folder has none at the end.
    if (plain.size() > 3 && plain.back() == '/')
        plain.pop_back();
    return plain;
}

std::string storedName(const std::string &folder, const std::string &name) {
    // FindFirstFileW reads these as wildcards, and a colon names a stream: none is part of a
    // stored name, and the caller refuses the name as typed.
    if (name.find_first_of("*?<>\":") != std::string::npos)
        return name;
    const std::string full = folder.back() == '/' ? folder + name : folder + "/" + name;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(wide(full).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return name;
    FindClose(search);
    return brumvex::narrow(found.cFileName);
}

namespace {

// The volume and file index of an existing file, a link in its last component followed or not.
bool fileIdentity(const std::string &path, bool followLink, BY_HANDLE_FILE_INFORMATION &info) {
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
}

// The full name as the system reads it: "." and ".." resolved, the trailing dots and blanks of
// each component dropped.
std::wstring fullName(const std::string &path) {
    std::wstring name = brumvex::widen(path);
    for (wchar_t &c : name)
        if (c == L'/')
            c = L'\\';
    const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return {};
    std::wstring full(needed, L'\0');
    const DWORD got = GetFullPathNameW(name.c_str(), needed, full.data(), nullptr);
    if (got == 0 || got >= needed)
        return {};
    full.resize(got);
    return full;
}

bool sameNameIgnoringCase(const std::wstring &a, const std::wstring &b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether two names of files that do not exist would name the same file once written: the same
// folder, resolved, and the same last component in the system's reading.
bool sameUnwrittenFile(const std::string &path, const std::string &target) {
    const std::wstring a = fullName(path);
    const std::wstring b = fullName(target);
    const size_t slashA = a.find_last_of(L'\\');
    const size_t slashB = b.find_last_of(L'\\');
    if (slashA == std::wstring::npos || slashB == std::wstring::npos)
        return false;
    if (!sameNameIgnoringCase(a.substr(slashA + 1), b.substr(slashB + 1)))
        return false;
    // Up to and with the separator, which a root needs.
    const std::string folderA = realPath(brumvex::narrow(a.substr(0, slashA + 1)));
    const std::string folderB = realPath(brumvex::narrow(b.substr(0, slashB + 1)));
    return !folderA.empty() &&
           sameNameIgnoringCase(brumvex::widen(folderA), brumvex::widen(folderB));
}

} // namespace

bool reachesFile(const std::string &path, const std::string &target) {
    // Writing target replaces a link of that name: its own identity counts, not its file's.
    BY_HANDLE_FILE_INFORMATION goal;
    const bool goalExists = fileIdentity(target, false, goal);
    BY_HANDLE_FILE_INFORMATION here;
    const bool hereExists = fileIdentity(path, true, here);
    if (goalExists && hereExists)
        return here.dwVolumeSerialNumber == goal.dwVolumeSerialNumber &&
               here.nFileIndexHigh == goal.nFileIndexHigh &&
               here.nFileIndexLow == goal.nFileIndexLow;
    // A file that exists is no file yet to be written, and a name that reaches nothing is not an
    // existing target.
    if (goalExists || hereExists)
        return false;
    return sameUnwrittenFile(path, target);
}

bool isDirectory(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool statFile(const std::string &path, bool &regular) {
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        lastError = GetLastError();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    regular = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(handle);
    return true;
}

bool entryExists(const std::string &path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string systemError() {
    // The message goes inside a sentence of ours: no full stop of its own.
    std::string why = brumvex::systemMessage(lastError);
    while (!why.empty() && (why.back() == '.' || why.back() == ' '))
        why.pop_back();
    return why;
}

std::string writeTempFile(const std::string &folder, const std::string &text) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = folder + "/.MERvO.nfo." + std::to_string(GetCurrentProcessId()) +
                                 "." + std::to_string(GetTickCount() + attempt);
        const HANDLE file = CreateFileW(wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            lastError = GetLastError();
            if (lastError == ERROR_FILE_EXISTS)
                continue;
            return {};
        }
        DWORD written = 0;
        const bool ok =
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size() && FlushFileBuffers(file);
        if (!ok)
            lastError = GetLastError();
        const bool closed = CloseHandle(file) != 0;
        if (!ok || !closed) {
            DeleteFileW(wide(temp).c_str());
            return {};
        }
        return temp;
    }
    return {};
}

bool moveIntoPlace(const std::string &from, const std::string &to, bool replace,
                   std::string &error) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0)))
        return true;
    lastError = GetLastError();
    if (!replace && (lastError == ERROR_ALREADY_EXISTS || lastError == ERROR_FILE_EXISTS)) {
        error = displayPath(to) + " already exists (pass --force to replace it)";
        return false;
    }
    error = "cannot create " + displayPath(to) + ": " + systemError();
    return false;
}

void deleteFile(const std::string &path) {
    DeleteFileW(wide(path).c_str());
}

bool runInFolder(const std::string &folder, const std::function<bool()> &body) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring home(size, L'\0');
    if (size == 0 || GetCurrentDirectoryW(size, home.data()) == 0)
        return false;
    home.resize(wcslen(home.c_str()));
    // The current folder takes no "\\?\" form: its plain name.
    if (!SetCurrentDirectoryW(brumvex::widen(folder).c_str()))
        return false;
    bool result = body();
    if (!SetCurrentDirectoryW(home.c_str()))
        result = false;
    return result;
}

std::string displayPath(const std::string &path) {
    std::string shown = path;
    for (char &c : shown)
        if (c == '/')
            c = '\\';
    return shown;
}

} // namespace brumvex::relcheck
