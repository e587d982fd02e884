// Windows child processes for tests: files opened for a child to inherit, and a program started
// with them as its standard handles.
#ifndef BRUMVEX_TESTS_SUPPORT_PROCESS_WIN32_H
#define BRUMVEX_TESTS_SUPPORT_PROCESS_WIN32_H

#include <windows.h>

#include <string>

namespace test_support {

// The file opened as an inheritable handle, shared with readers and writers;
// INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE inheritableFile(const std::wstring &path, DWORD access, DWORD disposition);

// Starts the program with in, out and err (any may be null) as its standard handles, all
// inheritable handles inherited. A null application takes the program from the command line's
// first word; a null environment is this process's. False when it could not start.
bool startWithStandardHandles(const wchar_t *application, std::wstring commandLine, HANDLE in,
                              HANDLE out, HANDLE err, DWORD flags, wchar_t *environment,
                              PROCESS_INFORMATION &process);

} // namespace test_support

#endif
