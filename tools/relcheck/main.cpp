// relcheck: the release checker program, with its window or without one (--check).
#include <cstdio>
#include <functional>
#include <string>

#include "platform/utf8_main.h"
#include "relcheck/checker_window.h"
#include "relcheck/command_line.h"
#include "relcheck/headless_check.h"
#include "relcheck/release_folder.h"

using namespace brumvex::relcheck;

namespace {

// Exit code for every path where no check ran: a misused command line, a folder that does not
// exist or one that cannot be entered.
constexpr int kNotChecked = 2;

// Prints the problem and then the synopsis to standard error, and reports that nothing was
// checked.
int usage(const std::string &problem) {
    std::fprintf(stderr, "relcheck: %s\n%s", problem.c_str(), kRelcheckSynopsis);
    return kNotChecked;
}

// Runs the checker in the release folder (empty: the current one) and returns its exit code.
int inFolder(const std::string &folder, const std::function<int()> &checker) {
    // An empty folder means the current one, so the checker runs without changing folders.
    if (folder.empty())
        return checker();
    if (!isDirectory(folder)) {
        std::fprintf(stderr, "relcheck: cannot check %s: no such folder\n", folder.c_str());
        return kNotChecked;
    }
    // The code stays -1 unless the lambda runs, so a negative code after runInFolder is taken to
    // mean the folder could not be entered; a checker that itself returned a negative code would
    // land there too.
    int code = -1;
    runInFolder(folder, [&] {
        code = checker();
        return true;
    });
    if (code < 0) {
        std::fprintf(stderr, "relcheck: cannot check %s: the folder cannot be entered\n",
                     folder.c_str());
        return kNotChecked;
    }
    return code;
}

} // namespace

int utf8Main(int argc, char **argv) {
    connectStandardStreams();
    const Command command = parseCommandLine(argc, argv);
    switch (command.action) {
    case Command::Action::Help:
        std::printf("%s%s", kRelcheckSynopsis, kRelcheckHelp);
        return 0;
    case Command::Action::Version:
        std::printf("relcheck (Brumvex) %s\n", BRUMVEX_VERSION);
        return 0;
    case Command::Action::Misuse:
        return usage(command.problem);
    case Command::Action::Check:
        // --check runs the checker without a window and writes its report to standard output and
        // its errors to standard error.
        return inFolder(command.folder, [] { return runHeadlessCheck(stdout, stderr); });
    case Command::Action::Window:
        break;
    }
    // The Window case breaks out of the switch to here; argc and argv are captured by value for
    // the window.
    return inFolder(command.folder, [argc, argv] { return runCheckerWindow(argc, argv); });
}
