// The editor's window on X11: a child of the host's window on a display connection of its own,
// input pumped without waiting, large areas put with MIT-SHM where the server shares memory and
// small ones (what an idle redraws) straight from the frame's pixels.
//
// Every X call happens on the window thread inside open, close, pumpEvents and put; the plug-in
// never calls XInitThreads, which would have to come before the host's first X call.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "editor/kit/double_click.h"
#include "editor/kit/frame.h"
#include "editor/window/editor_window.h"

namespace brumvex {

namespace {

// Errors of our own requests (a parent the host has already destroyed, a segment the server may
// not attach) must not reach the host's handler, whose default ends the process; nor may the loss
// of our connection (the server quit, a remote desktop dropped), which Xlib's default I/O error
// handler answers with exit. A trap holds while one of our calls runs, and errors of other
// connections pass on to the handlers the host had installed. X errors arrive late: they are read
// during our next call on the same connection, which is again inside a trap.
//
// The handlers are process-wide and two editors may run on two host threads: ours are installed
// by the first trap to begin on any thread and the host's put back by the last to end, so that no
// thread's trap is ever left without them. An error is read, and its handler called, on the
// thread that made the call on that connection, which finds its own trap for it.
class ErrorTrap {
public:
    // lost is the window's own mark of a dead connection, set by its I/O error exit handler.
    ErrorTrap(Display *display, const bool &lost) : display(display), lost(lost), outer(current) {
        current = this;
        std::lock_guard<std::mutex> guard(installLock);
        if (activeTraps++ == 0) {
            // Never ours as the host's: then every error would come back to us.
            const XErrorHandler previous = XSetErrorHandler(handler);
            if (previous != handler)
                hostHandler.store(previous);
            const XIOErrorHandler previousIO = XSetIOErrorHandler(ioHandler);
            if (previousIO != ioHandler)
                hostIOHandler.store(previousIO);
        }
    }
    ~ErrorTrap() {
        {
            std::lock_guard<std::mutex> guard(installLock);
            if (--activeTraps == 0) {
                // A handler the host installed meanwhile stays.
                const XErrorHandler replaced = XSetErrorHandler(hostHandler.load());
                if (replaced != handler)
                    XSetErrorHandler(replaced);
                const XIOErrorHandler replacedIO = XSetIOErrorHandler(hostIOHandler.load());
                if (replacedIO != ioHandler)
                    XSetIOErrorHandler(replacedIO);
            }
        }
        current = outer;
    }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // Waits for the server to answer everything sent so far; true when none of it failed and the
    // connection lives.
    bool sync() {
        if (!lost)
            XSync(display, False);
        return errors == 0 && !lost;
    }
    bool failed() const { return errors != 0 || lost; }
    void reset() { errors = 0; }

private:
    static ErrorTrap *trapOf(Display *from) {
        for (ErrorTrap *trap = current; trap; trap = trap->outer) {
            if (trap->display == from)
                return trap;
        }
        return nullptr;
    }
    static int handler(Display *from, XErrorEvent *event) {
        if (ErrorTrap *trap = trapOf(from)) {
            ++trap->errors;
            return 0;
        }
        // Not ours (another connection, or another thread, which sees no trap of its own): the
        // handler the first trap replaced, never ours again.
        const XErrorHandler host = hostHandler.load();
        return host ? host(from, event) : 0;
    }
    // Xlib calls the exit handler of the connection next, which for ours only marks it lost; the
    // call under way then returns and every later one on that connection does nothing.
    static int ioHandler(Display *from) {
        if (trapOf(from))
            return 0;
        const XIOErrorHandler host = hostIOHandler.load();
        return host ? host(from) : 0;
    }

    static thread_local ErrorTrap *current;
    static std::mutex installLock;
    static int activeTraps; // guarded by installLock
    static std::atomic<XErrorHandler> hostHandler;
    static std::atomic<XIOErrorHandler> hostIOHandler;
    Display *display;
    const bool &lost;
    ErrorTrap *outer;
    int errors = 0;
};

thread_local ErrorTrap *ErrorTrap::current = nullptr;
std::mutex ErrorTrap::installLock;
int ErrorTrap::activeTraps = 0;
std::atomic<XErrorHandler> ErrorTrap::hostHandler{nullptr};
std::atomic<XIOErrorHandler> ErrorTrap::hostIOHandler{nullptr};

// libXext keeps, for each extension, one list of the displays that use it in the whole process:
// made at the extension's first use, grown at a display's first call of it, read by every MIT-SHM
// call and shrunk when the display closes, partly without a lock. Two editors opening and closing
// on two host threads at once corrupted it (crashes in XextRemoveDisplay and in malloc), so
// editors take turns for the calls that touch it: open, put and close. Pumping events takes no
// turn, so that the host's callbacks it runs never wait on another editor.
std::mutex extensionDisplayLists;

// Up to this many pixels a rectangle goes to the server inside the request, straight from the
// frame's pixels: no copy into the shared image, and above all no wait for the server to have
// read the previous shared put, a round trip that costs far more than a slider's few kilobytes.
// Larger ones (a full repaint) go through the shared image.
constexpr long kDirectPutPixels = 64 * 1024;

// Our connection's I/O error exit handler, in place of Xlib's, which ends the process.
void markLost(Display *, void *lost) {
    *static_cast<bool *>(lost) = true;
}

int buttonState(unsigned int state) {
    int buttons = 0;
    if (state & Button1Mask)
        buttons |= kLButton;
    if (state & Button2Mask)
        buttons |= kMButton;
    if (state & Button3Mask)
        buttons |= kRButton;
    if (state & ShiftMask)
        buttons |= kShift;
    if (state & ControlMask)
        buttons |= kControl;
    if (state & Mod1Mask)
        buttons |= kAlt;
    return buttons;
}

// The kit's key for a key press: a virtual key, or a printable ASCII character, or neither.
CKeyEvent keyOf(XKeyEvent &event) {
    CKeyEvent key;
    key.modifiers = buttonState(event.state) & (kShift | kControl | kAlt);
    char typed[8] = {};
    KeySym symbol = NoSymbol;
    const int length = XLookupString(&event, typed, sizeof typed, &symbol, nullptr);
    switch (symbol) {
    case XK_Escape:
        key.key = CVirtualKey::Escape;
        break;
    case XK_Return:
    case XK_KP_Enter:
        key.key = CVirtualKey::Return;
        break;
    case XK_Up:
    case XK_KP_Up:
        key.key = CVirtualKey::Up;
        break;
    case XK_Down:
    case XK_KP_Down:
        key.key = CVirtualKey::Down;
        break;
    case XK_Left:
    case XK_KP_Left:
        key.key = CVirtualKey::Left;
        break;
    case XK_Right:
    case XK_KP_Right:
        key.key = CVirtualKey::Right;
        break;
    case XK_Home:
    case XK_KP_Home:
        key.key = CVirtualKey::Home;
        break;
    case XK_End:
    case XK_KP_End:
        key.key = CVirtualKey::End;
        break;
    case XK_BackSpace:
        key.key = CVirtualKey::Backspace;
        break;
    case XK_Delete:
    case XK_KP_Delete:
        key.key = CVirtualKey::Delete;
        break;
    default:
        if (length == 1 && typed[0] >= 32 && typed[0] <= 126)
            key.character = static_cast<uint32_t>(typed[0]);
        break;
    }
    return key;
}

bool littleEndianHost() {
    const uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

class X11Window : public EditorWindow {
public:
    ~X11Window() override { X11Window::close(); }

    bool open(void *parent, int width, int height) override;
    void close() override;
    void pumpEvents(CFrame &frame) override;
    void put(const CFrame &frame, const CRect *rects, int count) override;
    uintptr_t nativeHandle() const override { return static_cast<uintptr_t>(window); }
    int screenScale(void *parent) const override;

private:
    bool createImage(ErrorTrap &trap);
    void destroyImage();
    void copyToImage(const CFrame &frame, const CRect &rect);
    // Puts rect (in pixels of the buffer) from the frame's own pixels; only for nativeLayout.
    void putDirect(const CFrame &frame, const CRect &rect);
    void handle(CFrame &frame, XEvent &event);

    Display *display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    Visual *visual = nullptr;
    int depth = 0;
    int width = 0;
    int height = 0;
    GC gc = nullptr;
    XImage *image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
    // The connection is dead: nothing more is sent on it, and closing only frees our side.
    bool lost = false;
    // The server may still be reading the shared image after a put; the next write waits.
    bool sharedPutPending = false;
    // 0xFFRRGGBB words can be copied into the image as they are.
    bool nativeLayout = false;
    // X11 reports presses only; two close together make a double-click.
    CDoubleClickDetector doubleClick;
};

bool X11Window::open(void *parent, int w, int h) {
    close();
    // Hosts hand the parent's window id in the pointer; null or not a window means no editor.
    const Window parentWindow = static_cast<Window>(reinterpret_cast<uintptr_t>(parent));
    if (parentWindow == 0 || w <= 0 || h <= 0)
        return false;
    bool ok = false;
    {
        std::lock_guard<std::mutex> turn(extensionDisplayLists);
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return false;
        lost = false;
        XSetIOErrorExitHandler(display, markLost, &lost);
        width = w;
        height = h;
        ErrorTrap trap(display, lost);
        XWindowAttributes parentAttributes;
        const int screen = DefaultScreen(display);
        XVisualInfo info;
        if (XGetWindowAttributes(display, parentWindow, &parentAttributes) != 0 && !trap.failed() &&
            XMatchVisualInfo(display, screen, DefaultDepth(display, screen), TrueColor, &info)) {
            visual = info.visual;
            depth = info.depth;
            XSetWindowAttributes attributes{};
            attributes.background_pixmap = None; // no flash of a background before the panel
            attributes.border_pixel = 0;
            // Kept until the window goes: freeing it would leave the window without one.
            colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
            attributes.colormap = colormap;
            attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                                    PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                                    KeyPressMask | StructureNotifyMask;
            window =
                XCreateWindow(display, parentWindow, 0, 0, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), 0, depth, InputOutput, visual,
                              CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
            gc = XCreateGC(display, window, 0, nullptr);
            ok = trap.sync() && createImage(trap);
            if (ok) {
                XMapWindow(display, window);
                ok = trap.sync();
            }
        }
    }
    if (!ok)
        close();
    return ok;
}

bool X11Window::createImage(ErrorTrap &trap) {
    const bool little = littleEndianHost();
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    // Shared memory only works when the server runs on this machine; a refusal falls back to
    // plain puts.
    if (XShmQueryVersion(display, &major, &minor, &pixmaps)) {
        image =
            XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                            &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image) {
            segment.shmid = shmget(IPC_PRIVATE,
                                   static_cast<size_t>(image->bytes_per_line) *
                                       static_cast<size_t>(image->height),
                                   IPC_CREAT | 0600);
            void *address = segment.shmid >= 0 ? shmat(segment.shmid, nullptr, 0) : nullptr;
            if (address != nullptr && address != reinterpret_cast<void *>(-1)) {
                segment.shmaddr = image->data = static_cast<char *>(address);
                segment.readOnly = False;
                trap.reset();
                XShmAttach(display, &segment);
                shared = trap.sync();
                // Marked for removal now, so the segment goes with the last detach even if the
                // host dies.
                shmctl(segment.shmid, IPC_RMID, nullptr);
                if (!shared) {
                    shmdt(segment.shmaddr);
                    trap.reset();
                }
            } else if (segment.shmid >= 0) {
                shmctl(segment.shmid, IPC_RMID, nullptr);
            }
            if (!shared) {
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
        }
    }
    if (!shared) {
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image == nullptr)
            return false;
        image->data = static_cast<char *>(
            std::calloc(static_cast<size_t>(image->bytes_per_line), static_cast<size_t>(height)));
        if (image->data == nullptr) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
    }
    nativeLayout = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                   image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                   image->byte_order == (little ? LSBFirst : MSBFirst);
    return true;
}

void X11Window::destroyImage() {
    if (image == nullptr)
        return;
    if (shared) {
        // A dead server holds the segment no more.
        if (!lost) {
            XShmDetach(display, &segment);
            XSync(display, False);
        }
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(segment.shmaddr);
        shared = false;
    } else {
        XDestroyImage(image); // frees the pixels too
    }
    image = nullptr;
    sharedPutPending = false;
}

void X11Window::close() {
    if (display == nullptr)
        return;
    {
        std::lock_guard<std::mutex> turn(extensionDisplayLists);
        // The host may have destroyed its window, and ours with it, before closing the editor.
        ErrorTrap trap(display, lost);
        destroyImage();
        // On a lost connection only our copy of the GC goes; the server took everything else.
        if (gc)
            XFreeGC(display, gc);
        if (!lost) {
            if (window)
                XDestroyWindow(display, window);
            if (colormap)
                XFreeColormap(display, colormap);
            trap.sync();
        }
        // Sends nothing more on a lost connection, and frees our side of it.
        XCloseDisplay(display);
    }
    display = nullptr;
    window = 0;
    colormap = 0;
    gc = nullptr;
    lost = false;
}

void X11Window::pumpEvents(CFrame &frame) {
    if (display == nullptr || window == 0)
        return;
    {
        ErrorTrap trap(display, lost);
        // XPending reads what has arrived and never waits.
        while (!lost && window != 0 && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(frame, event);
        }
    }
    // The connection died here or in an earlier put: the window went with it, and an edit under
    // way ends.
    if (lost) {
        frame.cancelMouse();
        window = 0;
    }
}

void X11Window::handle(CFrame &frame, XEvent &event) {
    switch (event.type) {
    case Expose: {
        const XExposeEvent &e = event.xexpose;
        frame.invalidRect(frame.toPanel(CRect(e.x, e.y, e.x + e.width, e.y + e.height)));
        break;
    }
    case ButtonPress: {
        const XButtonEvent &e = event.xbutton;
        const CPoint where = frame.toPanel(CPoint{e.x, e.y});
        const int modifiers = buttonState(e.state);
        // Buttons 4 and 5 are the wheel's notches away from and towards the user.
        switch (e.button) {
        case Button1:
            frame.onMouseDown(where,
                              modifiers | kLButton |
                                  (doubleClick.press(where, kLButton, static_cast<uint32_t>(e.time))
                                       ? kDoubleClick
                                       : 0));
            break;
        case Button2:
            doubleClick.reset();
            frame.onMouseDown(where, modifiers | kMButton);
            break;
        case Button3:
            doubleClick.reset();
            frame.onMouseDown(where, modifiers | kRButton);
            break;
        case Button4:
            frame.onWheel(where, 1.0f, modifiers);
            break;
        case Button5:
            frame.onWheel(where, -1.0f, modifiers);
            break;
        default:
            break;
        }
        break;
    }
    case ButtonRelease: {
        const XButtonEvent &e = event.xbutton;
        if (e.button >= Button1 && e.button <= Button3)
            frame.onMouseUp(frame.toPanel(CPoint{e.x, e.y}), buttonState(e.state));
        break;
    }
    case MotionNotify: {
        // Only the latest position matters: moves queued right behind this one are dropped, but
        // none from beyond a button event, which must see the position it came with.
        while (XEventsQueued(display, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(display, &next);
            if (next.type != MotionNotify || next.xmotion.window != window)
                break;
            XNextEvent(display, &event);
        }
        const XMotionEvent &e = event.xmotion;
        frame.onMouseMoved(frame.toPanel(CPoint{e.x, e.y}), buttonState(e.state));
        break;
    }
    case EnterNotify:
        frame.onMouseMoved(frame.toPanel(CPoint{event.xcrossing.x, event.xcrossing.y}),
                           buttonState(event.xcrossing.state));
        break;
    case LeaveNotify:
        frame.onMouseExited();
        break;
    case KeyPress: {
        // X11 gives a child window the keys while the pointer is over it and its top-level
        // window has the keyboard.
        const CKeyEvent key = keyOf(event.xkey);
        if (key.key != CVirtualKey::Character || key.character != 0)
            frame.onKeyDown(key);
        break;
    }
    case DestroyNotify:
        // The host destroyed its window and ours with it: nothing more to draw into.
        if (event.xdestroywindow.window == window) {
            frame.cancelMouse();
            window = 0;
        }
        break;
    default:
        break;
    }
}

void X11Window::copyToImage(const CFrame &frame, const CRect &r) {
    const uint32_t *pixels = frame.getPixels();
    const int stride = frame.getPixelWidth();
    for (int y = r.top; y < r.bottom; ++y) {
        const uint32_t *src = pixels + static_cast<long>(y) * stride + r.left;
        if (nativeLayout) {
            char *dst = image->data + static_cast<long>(y) * image->bytes_per_line +
                        static_cast<long>(r.left) * 4;
            std::memcpy(dst, src, static_cast<size_t>(r.width()) * 4);
        } else {
            // Any other TrueColor layout: each channel shifted into its mask.
            for (int x = 0; x < r.width(); ++x) {
                const uint32_t p = src[x];
                unsigned long value = 0;
                const unsigned long masks[3] = {image->red_mask, image->green_mask,
                                                image->blue_mask};
                const uint32_t channels[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
                for (int c = 0; c < 3; ++c) {
                    unsigned long mask = masks[c];
                    int shift = 0;
                    while (mask && !(mask & 1)) {
                        mask >>= 1;
                        ++shift;
                    }
                    value |= ((channels[c] * mask + 127) / 255) << shift;
                }
                XPutPixel(image, r.left + x, y, value);
            }
        }
    }
}

void X11Window::putDirect(const CFrame &frame, const CRect &r) {
    // An image over the frame's buffer, laid out as our own image (nativeLayout: the same
    // words). XPutImage copies the rectangle's rows into the request before it returns, so the
    // buffer may change right after.
    XImage view{};
    view.width = frame.getPixelWidth();
    view.height = frame.getPixelHeight();
    view.format = ZPixmap;
    view.data = const_cast<char *>(reinterpret_cast<const char *>(frame.getPixels()));
    view.byte_order = image->byte_order;
    view.bitmap_unit = image->bitmap_unit;
    view.bitmap_bit_order = image->bitmap_bit_order;
    view.bitmap_pad = 32;
    view.depth = image->depth;
    view.bytes_per_line = frame.getPixelWidth() * 4;
    view.bits_per_pixel = 32;
    view.red_mask = image->red_mask;
    view.green_mask = image->green_mask;
    view.blue_mask = image->blue_mask;
    if (XInitImage(&view) == 0)
        return;
    XPutImage(display, window, gc, &view, r.left, r.top, r.left, r.top,
              static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
}

void X11Window::put(const CFrame &frame, const CRect *rects, int count) {
    if (display == nullptr || lost || window == 0 || image == nullptr)
        return;
    std::lock_guard<std::mutex> turn(extensionDisplayLists);
    ErrorTrap trap(display, lost);
    const CRect bounds(0, 0, width < frame.getPixelWidth() ? width : frame.getPixelWidth(),
                       height < frame.getPixelHeight() ? height : frame.getPixelHeight());
    for (int i = 0; i < count && !lost; ++i) {
        const CRect r = frame.toPixels(rects[i]).intersection(bounds);
        if (r.isEmpty())
            continue;
        // The server handles requests in order: a shared put still waiting there reads the
        // shared image, which a direct put leaves alone.
        if (nativeLayout &&
            (!shared || static_cast<long>(r.width()) * r.height() <= kDirectPutPixels)) {
            putDirect(frame, r);
            continue;
        }
        if (sharedPutPending) {
            XSync(display, False);
            sharedPutPending = false;
        }
        copyToImage(frame, r);
        if (shared) {
            XShmPutImage(display, window, gc, image, r.left, r.top, r.left, r.top,
                         static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()),
                         False);
            sharedPutPending = true;
        } else {
            XPutImage(display, window, gc, image, r.left, r.top, r.left, r.top,
                      static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()));
        }
    }
    if (!lost)
        XFlush(display);
}

int X11Window::screenScale(void *) const {
    // The resources the server held when we connected: what xrdb and the desktops' scaling
    // settings write (Xft.dpi: 192 at 200 %). A connection of our own, closed at once.
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    double dpi = 0.0;
    if (const char *resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char *type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
                value.addr != nullptr)
                dpi = std::strtod(value.addr, nullptr);
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    return dpi >= 144.0 ? 2 : 1;
}

} // namespace

std::unique_ptr<EditorWindow> createPlatformWindow() {
    return std::make_unique<X11Window>();
}

} // namespace brumvex
