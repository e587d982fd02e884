// relcheck --check: the window's start-up check and CHECK, without a window.
#ifndef BRUMVEX_RELCHECK_HEADLESS_CHECK_H
#define BRUMVEX_RELCHECK_HEADLESS_CHECK_H

#include <cstdio>

#include "relcheck/release_constants.h"

namespace brumvex::relcheck {

// Checks the release in the current folder exactly as the window does. What the window would show
// goes to out line by line: its first status (the release's title, "INCORRECT MERvO.NFO" or
// "Missing MERvO.nfo file"), then the log and the verdict. Why the release could not be checked
// also goes to errors. Returns the exit code: 0 authenticated, 1 failed, 2 not checked.
int runHeadlessCheck(std::FILE *out, std::FILE *errors, const char *infoPath = kInfoFileName);

} // namespace brumvex::relcheck

#endif
