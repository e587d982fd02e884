// The operations through which the checker reports, a window that shows nothing, and the window
// program's entry.
#ifndef BRUMVEX_RELCHECK_CHECKER_WINDOW_H
#define BRUMVEX_RELCHECK_CHECKER_WINDOW_H

#include <cstdint>
#include <string_view>

namespace brumvex::relcheck {

struct Rgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kRed{255, 0, 0};

class CheckerWindow {
public:
    virtual ~CheckerWindow() = default;
    virtual void hideCheckButton() = 0;
    virtual void clearLog() = 0;
    // Appends to the log as it stands: no separator, no line break.
    virtual void appendLog(std::string_view text) = 0;
    virtual void setStatus(std::string_view text, Rgb colour) = 0;
    // Below a failed verdict: what failed, in lines separated by '\n'.
    virtual void showFailure(std::string_view text) = 0;
};

// Shows nothing: for verifying a release where no one watches (mkinfo's check of what it wrote).
class SilentWindow : public CheckerWindow {
public:
    void hideCheckButton() override {}
    void clearLog() override {}
    void appendLog(std::string_view) override {}
    void setStatus(std::string_view, Rgb) override {}
    void showFailure(std::string_view) override {}
};

// Builds the window for the release in the current folder, runs the start-up check and the
// message loop until the window is closed. Implemented once per window kit. Returns the exit code
// of the last verdict shown (exitCodeOf), or 0 when the window was closed without one.
int runCheckerWindow(int argc, char **argv);

// Gives a program started from a console its standard output and error there before anything is
// printed: a Windows window program has no console of its own. Nothing where the streams are
// always in place. Implemented once per window kit.
void connectStandardStreams();

} // namespace brumvex::relcheck

#endif
