// The checker's start-up check: the info file's title line, or why there is none.
#ifndef BRUMVEX_RELCHECK_START_UP_H
#define BRUMVEX_RELCHECK_START_UP_H

#include <cstdio>
#include <string>

#include "relcheck/checker_window.h"
#include "relcheck/release_constants.h"

namespace brumvex::relcheck {

struct StartupOutcome {
    bool infoMissing;
    // 8 pixels per character of the cleaned banner line; the window kit decides what to do
    // with it.
    int widthRequest;
};

// A missing info file is also reported to errors (nullptr: nowhere) by reportMissingInfo.
StartupOutcome runStartupCheck(CheckerWindow &window, const char *infoPath = kInfoFileName,
                               std::FILE *errors = nullptr);

// Tells errors that the info file is missing, with the folder's full name: for those who started
// the checker where they cannot see which folder it looked in.
void reportMissingInfo(std::FILE *errors, const char *infoPath = kInfoFileName);

// The current folder's full name as the system shows it to people, or "." when it cannot be told.
std::string currentFolderName();

} // namespace brumvex::relcheck

#endif
