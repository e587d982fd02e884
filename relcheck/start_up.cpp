// The checker's start-up check: the info file's title line, or why there is none.
#include "relcheck/start_up.h"

#include <exception>

#include "relcheck/file_checks.h"
#include "relcheck/info_file.h"

namespace brumvex::relcheck {

StartupOutcome runStartupCheck(CheckerWindow &window, const char *infoPath) {
    StartupOutcome outcome{false, 0};
    if (!fileExists(infoPath)) {
        window.setStatus("Missing MERvO.nfo file", kRed);
        window.hideCheckButton();
        outcome.infoMissing = true;
    }
    try {
        const InfoLines lines = readInfoLines(infoPath);
        const BannerReading banner = readBanner(lines.line(kBannerLine));
        outcome.widthRequest = 8 * static_cast<int>(banner.cleaned.size());
        if (!outcome.infoMissing)
            window.setStatus(banner.accepted ? banner.title : "INCORRECT MERvO.NFO", kWhite);
    } catch (const std::exception &) {
        window.appendLog("- MERvO.nfo couldn't be opened.");
    }
    return outcome;
}

} // namespace brumvex::relcheck
