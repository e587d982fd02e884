// A program run to its end as a child process: CreateProcessW with the standard handles on files.
#include "tests/support/process_win32.h"
#include "tests/support/run_process_platform.h"

#include <windows.h>

#include <iterator>
#include <map>

#include <gtest/gtest.h>

#include "platform/wide_text.h"

namespace test_support {

namespace {

// One argument as the C runtime splits command lines: quoted when it holds blanks or quotes,
// backslashes doubled only before a quote.
std::wstring quoted(const std::wstring &arg) {
    // An argument with no blank or quote passes unchanged. An empty argument becomes "" so that it
    // is not lost.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, plus one more to escape the quote itself;
        // backslashes elsewhere stay literal. a\"b becomes "a\\\"b".
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

// This process's environment with the additions and without the names unset (in any letter case),
// sorted as Windows wants it.
std::wstring environmentWith(const std::vector<std::string> &additions,
                             const std::vector<std::string> &unset) {
    // Keyed by name, so an addition replaces an inherited entry of the same name.
    std::map<std::wstring, std::wstring> entries;
    wchar_t *block = GetEnvironmentStringsW();
    for (const wchar_t *entry = block; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        // The search for '=' starts at 1, so a name that itself begins with '=' keeps it rather
        // than being cut to an empty key.
        const size_t equals = text.find(L'=', 1);
        entries[text.substr(0, equals)] = text;
    }
    FreeEnvironmentStringsW(block);
    for (const std::string &addition : additions) {
        const std::wstring text = brumvex::widen(addition);
        entries[text.substr(0, text.find(L'='))] = text;
    }
    // Every entry that matches a name to unset, ignoring letter case, is erased. erase returns the
    // next iterator, so the loop continues correctly.
    for (const std::string &name : unset) {
        const std::wstring wide = brumvex::widen(name);
        for (auto entry = entries.begin(); entry != entries.end();) {
            entry = _wcsicmp(entry->first.c_str(), wide.c_str()) == 0 ? entries.erase(entry)
                                                                      : std::next(entry);
        }
    }
    std::wstring out;
    for (const auto &entry : entries) {
        out += entry.second;
        out.push_back(L'\0');
    }
    // Each entry ends in a null, and one more null ends the whole block.
    out.push_back(L'\0');
    return out;
}

} // namespace

HANDLE inheritableFile(const std::wstring &path, DWORD access, DWORD disposition) {
    // bInheritHandle TRUE lets the child receive the handle, and read-write sharing lets this
    // process read the files afterwards.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool startWithStandardHandles(const wchar_t *application, std::wstring commandLine, HANDLE in,
                              HANDLE out, HANDLE err, DWORD flags, wchar_t *environment,
                              PROCESS_INFORMATION &process) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // bInheritHandles TRUE together with STARTF_USESTDHANDLES makes the child use these handles.
    // commandLine is taken by value because CreateProcessW may write into its buffer.
    return CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE, flags,
                          environment, nullptr, &startup, &process) != 0;
}

bool runToEnd(const std::vector<std::string> &args, const ProcessOptions &options,
              const std::string &outPath, const std::string &errPath, int &exitCode) {
    std::wstring commandLine;
    for (const std::string &arg : args)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted(brumvex::widen(arg));

    // The NUL device gives the child an empty standard input.
    const HANDLE in = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritableFile(brumvex::systemPath(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = options.mergeErrIntoOut ? out
                                               : inheritableFile(brumvex::systemPath(errPath),
                                                                 GENERIC_WRITE, CREATE_ALWAYS);
    std::wstring environment;
    // An environment block is built only when changes are asked for; otherwise the null passed
    // below makes the child inherit this process's environment.
    if (!options.env.empty() || !options.unset.empty())
        environment = environmentWith(options.env, options.unset);
    // No console for the child: a hidden one would come with a console host process that
    // holds the output files open past the child's end.
    PROCESS_INFORMATION process{};
    // CREATE_UNICODE_ENVIRONMENT matches the wide-character block built above.
    const bool started =
        startWithStandardHandles(brumvex::widen(args[0]).c_str(), commandLine, in, out, err,
                                 CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS,
                                 environment.empty() ? nullptr : environment.data(), process);
    // This process's copies are closed whether or not the child started. The child holds its own
    // inherited copies, so the files are free once it ends.
    CloseHandle(in);
    CloseHandle(out);
    if (err != out)
        CloseHandle(err);
    if (!started) {
        ADD_FAILURE() << "cannot start " << args[0] << ": error " << GetLastError();
        return false;
    }
    // A timeout of 0 or less waits without limit.
    const DWORD wait = options.timeoutMs > 0 ? static_cast<DWORD>(options.timeoutMs) : INFINITE;
    if (WaitForSingleObject(process.hProcess, wait) != WAIT_OBJECT_0) {
        ADD_FAILURE() << args[0] << " still ran after " << options.timeoutMs << " ms";
        // A child still running is ended with code (UINT)-1, which reads back as -1 below, and is
        // waited for until it is gone.
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code))
        exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace test_support
