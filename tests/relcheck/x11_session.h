// A private Xvfb display and a user at it: find a window, read its pixels, click, close it.
#ifndef BRUMVEX_TESTS_RELCHECK_X11_SESSION_H
#define BRUMVEX_TESTS_RELCHECK_X11_SESSION_H

#include <X11/Xlib.h>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace relcheck_test {

struct Pixel {
    uint8_t r, g, b;
    bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
    Pixel at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    // Pixels exactly of that colour within rows [top, bottom).
    int count(Pixel colour, int top, int bottom) const;
    bool writePng(const std::string &path) const;
};

class XSession {
public:
    // Starts Xvfb on a display number the server picks itself, so that tests may run side by
    // side; false when no server could be started. After stop(), starts a new server. The server
    // ends with the thread that started it, so a test that dies leaves none behind.
    bool start(const char *screen = "1024x768x24");
    // Closes this session's connection, then ends the server and waits for it to be gone, as a
    // display server that quits under its clients; nothing when none runs.
    void stop();
    ~XSession();

    std::string displayName() const { return name; }

    // The first viewable top-level window with this title, waiting up to timeoutMs.
    Window findWindow(const std::string &title, int timeoutMs);
    Screenshot capture(Window window);
    // A real pointer press and release at window coordinates, through the XTest extension.
    void click(Window window, int x, int y);
    // Paints the pixel (x, y) of the viewable window over from this session's connection and
    // sends the window an Expose for it, then waits up to timeoutMs until the window's program
    // has painted the pixel back, calling turn (the host's loop, when the program runs inside the
    // caller) between looks. A program handles its events in order: once it has, it has handled
    // every event the server sent it before, input made on other connections that were synced
    // before the call included. False when the pixel stayed, or the window is not viewable.
    bool exposeRoundTrip(Window window, int x, int y, int timeoutMs,
                         const std::function<void()> &turn = {});
    // True when the window asks the window manager for one fixed size, given back.
    bool fixedSize(Window window, int &width, int &height);
    // The window's client area origin on the screen.
    void origin(Window window, int &x, int &y);
    // A property of 32-bit items (as longs), empty when the window has none.
    std::vector<long> property(Window window, const char *name);
    Atom atom(const char *name);
    // What the window manager's close box sends.
    void requestClose(Window window);
    // Waits up to timeoutMs for the window to leave the screen (its program's end takes it away
    // only when the server has handled the closed connection); true once it has.
    bool waitGone(Window window, int timeoutMs);

private:
    pid_t server = -1;
    Display *display = nullptr;
    std::string name;
};

// Starts a program in a folder with DISPLAY set and its standard output sent to a file, and its
// standard error to another when one is named.
pid_t startProgram(const std::string &path, const std::string &folder, const std::string &display,
                   const std::string &stdoutFile, const std::vector<std::string> &args = {},
                   const std::string &stderrFile = "");

// Waits up to timeoutMs for the process to end; its exit code, or -1 when it did not end (it is
// then killed) or died by a signal.
int waitProgram(pid_t pid, int timeoutMs);

} // namespace relcheck_test

#endif
