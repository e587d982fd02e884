// The checker's start-up check: the info file's title line, or why there is none.
#include "relcheck/start_up.h"

#include <exception>

#include "relcheck/file_checks.h"
#include "relcheck/info_file.h"
#include "relcheck/release_folder.h"
#include "relcheck/verification.h"

namespace brumvex::relcheck {

std::string currentFolderName() {
    const std::string folder = realPath(".");
    return folder.empty() ? "." : displayPath(folder);
}

void reportMissingInfo(std::FILE *errors, const char *infoPath) {
    // Both names go through printableText, so control bytes in a file or folder name show as '?'
    // instead of reaching the terminal.
    std::fprintf(errors, "relcheck: Missing %s file in %s\n", printableText(infoPath).c_str(),
                 printableText(currentFolderName()).c_str());
    std::fflush(errors);
}

StartupOutcome runStartupCheck(CheckerWindow &window, const char *infoPath, std::FILE *errors) {
    StartupOutcome outcome{false, 0};
    // No early return when the file is missing: the read below still runs, and any exception from
    // it is logged, never passed on.
    if (!fileExists(infoPath)) {
        window.setStatus("Missing MERvO.nfo file", kRed);
        window.hideCheckButton();
        outcome.infoMissing = true;
        if (errors)
            reportMissingInfo(errors, infoPath);
    }
    try {
        const InfoLines lines = readInfoLines(infoPath);
        const BannerReading banner = readBanner(lines.line(kBannerLine));
        // A cleaned banner of 30 characters asks for 8 * 30 = 240 pixels.
        outcome.widthRequest = 8 * static_cast<int>(banner.cleaned.size());
        // When the file was reported missing, the red status set above is kept.
        if (!outcome.infoMissing)
            window.setStatus(banner.accepted ? banner.title : "INCORRECT MERvO.NFO", kWhite);
    } catch (const std::exception &) {
        // The outcome still returns, with widthRequest left at 0.
        window.appendLog("- MERvO.nfo couldn't be opened.");
    }
    return outcome;
}

} // namespace brumvex::relcheck
