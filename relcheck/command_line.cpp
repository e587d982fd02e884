// relcheck's command line: the window or the check without one, for the current folder or another.
#include "relcheck/command_line.h"

namespace brumvex::relcheck {

// Each usage line ends in a newline, so the synopsis prints as it stands.
const char *const kRelcheckSynopsis = "usage: relcheck [--check] [FOLDER]\n"
                                      "       relcheck --help | --version\n";

// The window's status of 0 when closed without a verdict is its exit code's starting value, kept
// until CHECK is pressed or the start-up check finds no info file.
const char *const kRelcheckHelp =
    "Verifies the release in FOLDER (by default the current folder) against its MERvO.nfo.\n"
    "Without --check a window shows the release's title and checks it when CHECK is pressed.\n"
    "With --check no window opens: the title, the log and the verdict go to standard output.\n"
    "Exit status: 0 authenticated, 1 failed (a listed file or MERvO.nfo missing or changed),\n"
    "2 not checked (no or an incorrect MERvO.nfo, a folder that cannot be read, a bad command\n"
    "line). The window exits with the status of its verdict, 0 when closed without one.\n";

// Reads argv from index 1, skipping the program's name. Any --help or --version before "--"
// answers at once, even after a bad argument.
Command parseCommandLine(int argc, char **argv) {
    Command command;
    bool optionsEnded = false;
    bool haveFolder = false;
    // A fresh Command, so a misuse drops any --check or folder already read.
    const auto misuse = [](const std::string &problem) {
        Command bad;
        bad.action = Command::Action::Misuse;
        bad.problem = problem;
        return bad;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && (arg == "--help" || arg == "-h")) {
            command.action = Command::Action::Help;
            return command;
        }
        if (!optionsEnded && arg == "--version") {
            command.action = Command::Action::Version;
            return command;
        }
        if (!optionsEnded && arg == "--check") {
            command.action = Command::Action::Check;
        } else if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return misuse("unknown option " + arg);
        } else if (haveFolder) {
            return misuse("too many arguments: one FOLDER at most");
        } else if (arg.empty()) {
            return misuse("the FOLDER is empty");
        } else {
            command.folder = arg;
            haveFolder = true;
        }
    }
    return command;
}

} // namespace brumvex::relcheck
