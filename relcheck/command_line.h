// relcheck's command line: the window or the check without one, for the current folder or another.
#ifndef BRUMVEX_RELCHECK_COMMAND_LINE_H
#define BRUMVEX_RELCHECK_COMMAND_LINE_H

#include <string>

namespace brumvex::relcheck {

// The command's forms, shown for a bad command line, and what --help adds to them.
extern const char *const kRelcheckSynopsis;
extern const char *const kRelcheckHelp;

struct Command {
    enum class Action {
        Window, // the checker window
        Check,  // --check: the check without a window
        Help,
        Version,
        Misuse, // a bad command line: problem says what
    };
    Action action = Action::Window;
    // The release folder as given; empty for the current folder.
    std::string folder;
    std::string problem;
};

// Options first or after the folder; "--" ends the options. --help and --version answer at once.
Command parseCommandLine(int argc, char **argv);

} // namespace brumvex::relcheck

#endif
