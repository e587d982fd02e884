// relcheck --check: the window's start-up check and CHECK, without a window.
#include "relcheck/headless_check.h"

#include <string>

#include "relcheck/checker_window.h"
#include "relcheck/start_up.h"
#include "relcheck/verification.h"

namespace brumvex::relcheck {

namespace {

// Keeps the status the checks set; the log reaches the output through the checks' echo.
class StatusWindow : public CheckerWindow {
public:
    void hideCheckButton() override {}
    void clearLog() override {}
    void appendLog(std::string_view) override {}
    void setStatus(std::string_view text, Rgb) override { status = std::string(text); }
    void showFailure(std::string_view) override {}

    std::string status;
};

} // namespace

int runHeadlessCheck(std::FILE *out, std::FILE *errors, const char *infoPath) {
    StatusWindow window;
    const StartupOutcome startup = runStartupCheck(window, infoPath);
    std::fprintf(out, "%s\n", printableText(window.status).c_str());
    std::fflush(out);
    if (startup.infoMissing) {
        reportMissingInfo(errors, infoPath);
        return exitCodeOf(CheckOutcome::Verdict::CannotCheck);
    }
    const CheckOutcome outcome = checkRelease(window, out, infoPath);
    if (outcome.verdict == CheckOutcome::Verdict::CannotCheck) {
        std::fprintf(errors, "relcheck: cannot check the release in %s: %s\n",
                     printableText(currentFolderName()).c_str(),
                     printableText(outcome.failure).c_str());
        std::fflush(errors);
    }
    return exitCodeOf(outcome.verdict);
}

} // namespace brumvex::relcheck
