// The checker's start-up check: the info file's title line, or why there is none.
#include "relcheck/start_up.h"

#include <exception>
#include <string>

#include "relcheck/file_access.h"
#include "relcheck/info_file.h"

namespace relcheck {

StartupOutcome runStartupCheck(CheckerWindow &window, const char *infoPath) {
    StartupOutcome outcome{false, 0};
    if (!fileExists(infoPath)) {
        window.setStatus("Missing MERvO.nfo file", kRed);
        window.hideCheckButton();
        outcome.infoMissing = true;
    }
    try {
        const InfoLines lines = readInfoLines(infoPath);
        const char bar[] = {static_cast<char>(kBrokenBar), '\0'};
        std::string banner = removeChars(lines.line(kBannerLine), bar);
        outcome.widthRequest = 8 * static_cast<int>(banner.size());
        if (banner.size() < 5)
            banner = "INCORRECT MERvO.NFO";
        if (!outcome.infoMissing)
            window.setStatus(trimText(banner), kWhite);
    } catch (const std::exception &) {
        window.appendLog("- MERvO.nfo couldn't be opened.");
    }
    return outcome;
}

} // namespace relcheck
