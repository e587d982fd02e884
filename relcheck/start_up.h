// The checker's start-up check: the info file's title line, or why there is none.
#pragma once

#include "relcheck/checker_window.h"
#include "relcheck/release_constants.h"

namespace brumvex::relcheck {

struct StartupOutcome {
    bool infoMissing;
    // 8 pixels per character of the cleaned banner line; the window kit decides what to do
    // with it.
    int widthRequest;
};

StartupOutcome runStartupCheck(CheckerWindow &window, const char *infoPath = kInfoFileName);

} // namespace brumvex::relcheck
