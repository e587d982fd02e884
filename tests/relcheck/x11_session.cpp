// A private Xvfb display and a user at it: find a window, read its pixels, click, close it.
#include "x11_session.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/png_file.h"

namespace relcheck_test {

namespace {

// Runs a private Xvfb server and drives it through one Xlib connection as a test user would, and
// also starts and reaps the programs under test. start() forks Xvfb, reads the display number it
// reports through a pipe, and opens the connection that every other XSession method uses through
// the shared display handle, so start must succeed before any of them runs. stop() and the
// destructor close that connection and end the server. Windows are found by polling the root's
// direct children, and capture turns an XImage into a row-major Screenshot that count and writePng
// read. exposeRoundTrip, findWindow and waitGone poll against deadlines instead of waiting for
// events.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Rows are clamped to [0, height), so a range outside the picture counts nothing; e.g. top -5 and
// bottom 2 on a 10-row shot scan rows 0 and 1, each across the full width.
int Screenshot::count(Pixel colour, int top, int bottom) const {
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
        for (int x = 0; x < width; ++x)
            n += at(x, y) == colour;
    return n;
}

bool Screenshot::writePng(const std::string &path) const {
    std::vector<uint32_t> rgb;
    rgb.reserve(pixels.size());
    for (const Pixel &p : pixels)
        rgb.push_back(uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b);
    return test_support::writeRgbPng(path, width, height, rgb.data());
}

bool XSession::start(const char *screen) {
    // The pipe carries the display number: Xvfb writes it to the descriptor given after
    // -displayfd, ending with the newline that the read loop stops at.
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    server = fork();
    if (server == 0) {
        // Ended by the kernel when the starting thread ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The child keeps only the write end, and its standard streams go to /dev/null so the
        // server's messages stay out of the test output.
        close(fds[0]);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        // Reached only when exec failed; _exit skips the atexit handlers and the stdio buffers
        // that fork copied from the parent.
        _exit(127);
    }
    // Closing the parent's copy of the write end lets read return 0 once the child's copy is gone,
    // e.g. when Xvfb fails to start, so the loop ends early instead of waiting out the deadline.
    close(fds[1]);
    if (server < 0) {
        close(fds[0]);
        return false;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads one byte each time poll reports data, for up to 20 s; e.g. the bytes '1', '2', '\n'
    // give number "12" and the name ":12".
    while (std::chrono::steady_clock::now() < deadline) {
        if (poll(&p, 1, 200) > 0) {
            char c;
            const ssize_t got = read(fds[0], &c, 1);
            if (got <= 0 || c == '\n')
                break;
            number.push_back(c);
        }
    }
    close(fds[0]);
    // When no digits came, server still holds the child's pid, so stop() or the destructor ends
    // that child.
    if (number.empty())
        return false;
    name = ":" + number;
    display = XOpenDisplay(name.c_str());
    return display != nullptr;
}

// Closes the connection before signalling the server. When waitProgram returns -1 (a timeout after
// its own kill and reap, a death by signal, or a waitpid error), a blocking waitpid follows; for a
// child already reaped it returns at once.
void XSession::stop() {
    if (display)
        XCloseDisplay(display);
    display = nullptr;
    if (server > 0) {
        kill(server, SIGTERM);
        if (waitProgram(server, 5000) == -1)
            waitpid(server, nullptr, 0);
    }
    // Resetting server to -1 means a second stop, or the destructor after a stop, signals nothing.
    server = -1;
}

XSession::~XSession() {
    stop();
}

// Each pass lists the root's direct children afresh, matches WM_NAME exactly through XFetchName,
// and requires map_state IsViewable, then sleeps 50 ms before the next pass. A window reparented
// under a frame is not a direct child and is not seen. The result is 0 on timeout, and a timeoutMs
// of 0 or less returns 0 without looking.
Window XSession::findWindow(const std::string &title, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = DefaultRootWindow(display);
        Window rootOut, parent;
        Window *children = nullptr;
        unsigned int n = 0;
        Window found = 0;
        if (XQueryTree(display, root, &rootOut, &parent, &children, &n)) {
            for (unsigned int i = 0; i < n && !found; ++i) {
                char *windowName = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(display, children[i], &windowName) && windowName) {
                    if (title == windowName &&
                        XGetWindowAttributes(display, children[i], &attributes) &&
                        attributes.map_state == IsViewable)
                        found = children[i];
                    // XFetchName allocates the name, so it is freed whether or not it matched.
                    XFree(windowName);
                }
            }
            if (children)
                XFree(children);
        }
        if (found)
            return found;
        sleepMs(50);
    }
    return 0;
}

// When the attributes or the image cannot be read, the result is an empty Screenshot: 0 by 0 with
// no pixels.
Screenshot XSession::capture(Window window) {
    Screenshot shot;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return shot;
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    shot.width = attributes.width;
    shot.height = attributes.height;
    // Each channel is shifted down by the position of its mask's lowest set bit; e.g. a red mask
    // of 0xFF0000 gives shift 16, so the value 0x123456 yields r 0x12. The uint8_t cast keeps only
    // the low 8 bits of a wider channel.
    const int rs = shiftOf(image->red_mask);
    const int gs = shiftOf(image->green_mask);
    const int bs = shiftOf(image->blue_mask);
    // Pixels are appended row by row, which matches at()'s index of y * width + x.
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            shot.pixels.push_back({static_cast<uint8_t>((v & image->red_mask) >> rs),
                                   static_cast<uint8_t>((v & image->green_mask) >> gs),
                                   static_cast<uint8_t>((v & image->blue_mask) >> bs)});
        }
    }
    XDestroyImage(image);
    return shot;
}

// XTest motion is in screen coordinates, hence the translation to the root; e.g. a window at (100,
// 50) clicked at (10, 10) moves the pointer to (110, 60).
void XSession::click(Window window, int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &child);
    // The server turns each request into events in order: the press comes where the motion went.
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, 0);
    // Presses and releases button 1 with no delay. XSync returns only after the server has
    // processed all three fake requests, so the events exist before click returns.
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

bool XSession::exposeRoundTrip(Window window, int x, int y, int timeoutMs,
                               const std::function<void()> &turn) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    // Reads one pixel through a 1 by 1 XGetImage. When colours is given, it also returns the OR of
    // the three channel masks, the bits that carry colour.
    auto pixel = [this, window, x, y](unsigned long &value, unsigned long *colours) {
        XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        value = XGetPixel(image, 0, 0);
        if (colours)
            *colours = image->red_mask | image->green_mask | image->blue_mask;
        XDestroyImage(image);
        return true;
    };
    unsigned long before = 0;
    unsigned long colours = 0;
    if (!pixel(before, &colours))
        return false;
    // Every channel inverted: a colour the program's own painting cannot leave there.
    const unsigned long marker = before ^ colours;
    // Paints the marker straight into the window from this connection, as if that pixel were
    // damaged, then sends a synthetic Expose for that one pixel.
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, marker);
    XFillRectangle(display, window, gc, x, y, 1, 1);
    XFreeGC(display, gc);
    XEvent event{};
    event.xexpose.type = Expose;
    event.xexpose.display = display;
    event.xexpose.window = window;
    event.xexpose.x = x;
    event.xexpose.y = y;
    event.xexpose.width = 1;
    event.xexpose.height = 1;
    // XSync makes the server handle both the paint and the sent event before the first look.
    XSendEvent(display, window, False, ExposureMask, &event);
    XSync(display, False);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (turn)
            turn();
        // now starts equal to marker, so a failed read counts as a pixel not yet painted back.
        unsigned long now = marker;
        if (pixel(now, nullptr) && now != marker)
            return true;
        // The deadline is checked only after a look, so even a timeout of 0 looks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A program of its own paints in its own time: look again shortly.
        if (!turn)
            sleepMs(10);
    }
}

// width and height are written from the minimum whenever both PMinSize and PMaxSize are set, even
// when the result is false because min and max differ; without those flags they are left as they
// were.
bool XSession::fixedSize(Window window, int &width, int &height) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied))
        return false;
    if (!(hints.flags & PMinSize) || !(hints.flags & PMaxSize))
        return false;
    width = hints.min_width;
    height = hints.min_height;
    return hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

void XSession::origin(Window window, int &x, int &y) {
    Window child;
    // Translating the window's (0, 0) to the root gives its top-left corner on the screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

// Asks for at most 64 items from offset 0, so a longer property comes back as its first 64.
// Formats 8 and 16 give an empty result, and Xlib hands format-32 data as an array of long, hence
// the cast.
std::vector<long> XSession::property(Window window, const char *name) {
    std::vector<long> items;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, atom(name), 0, 64, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const long *values = reinterpret_cast<const long *>(data);
        items.assign(values, values + count);
    }
    // data can be allocated even when the format is rejected, so it is freed outside the match.
    if (data)
        XFree(data);
    return items;
}

Atom XSession::atom(const char *name) {
    // With only_if_exists False, an atom the server does not know yet is created instead of coming
    // back as None.
    return XInternAtom(display, name, False);
}

// Builds the ICCCM WM_PROTOCOLS message, with WM_DELETE_WINDOW as its first item and the timestamp
// as its second. An empty event mask sends it to the client that created the window.
void XSession::requestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

// A failed XQueryTree leaves present false, so the window then counts as gone. Each pass looks
// once before checking the deadline, and passes run 20 ms apart.
bool XSession::waitGone(Window window, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Window rootOut, parent;
        Window *children = nullptr;
        unsigned int n = 0;
        bool present = false;
        if (XQueryTree(display, DefaultRootWindow(display), &rootOut, &parent, &children, &n)) {
            present = std::find(children, children + n, window) != children + n;
            if (children)
                XFree(children);
        }
        if (!present)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        sleepMs(20);
    }
}

pid_t startProgram(const std::string &path, const std::string &folder, const std::string &display,
                   const std::string &stdoutFile, const std::vector<std::string> &args,
                   const std::string &stderrFile) {
    // Built before the fork: the child only calls what is safe after it.
    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // A fork failure returns -1 to the caller unchanged. In the child, exit code 126 means the
    // folder could not be entered and 127 that exec failed, and waitProgram reports both as the
    // exit status.
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        // The output files are opened after chdir, so relative paths are taken from folder. A file
        // that cannot be opened leaves the inherited stream in place.
        const int out = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
            dup2(out, 1);
        if (!stderrFile.empty()) {
            const int err = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0)
                dup2(err, 2);
        }
        // DISPLAY changes only in the child, and execv passes the child's environment on to the
        // program.
        setenv("DISPLAY", display.c_str(), 1);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Polls with WNOHANG every 20 ms, and EINTR retries. Another waitpid error, such as for a pid
// already reaped, returns -1 at once. On timeout the process gets SIGKILL and a blocking waitpid
// reaps it, so no zombie stays.
int waitProgram(pid_t pid, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR)
            return -1;
        sleepMs(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace relcheck_test
