// The editor in a real X11 window under Xvfb, driven as a host drives it: the built brumvex.so
// loaded through its entry point, a top-level window of the host's as the parent, effEditIdle
// pumped from the host's thread, a user's pointer and wheel through XTest.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor_window_checks.h"
#include "instrument/parameter_table.h"
#include "tests/relcheck/x11_session.h"
#include "tests/support/environment.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The interface names one by one: with all of brumvex in view, its EditorWindow would clash with
// this file's fixture.
using brumvex::effClose;
using brumvex::effEditClose;
using brumvex::effEditIdle;
using brumvex::effEditOpen;
using namespace editor_test;

namespace {

void *parentOf(Window window) {
    return reinterpret_cast<void *>(window);
}

// The host's own X error handler, installed by a test: it counts the errors of the host's
// connections and writes down any other, which only the editors' connections could have caused.
struct HostErrorLog {
    std::mutex lock;
    std::vector<Display *> hostDisplays;
    int onHostDisplays = 0;
    std::vector<std::string> foreign;
};
HostErrorLog gHostErrors;

int recordHostError(Display *from, XErrorEvent *event) {
    std::lock_guard<std::mutex> guard(gHostErrors.lock);
    for (Display *host : gHostErrors.hostDisplays) {
        if (host == from) {
            ++gHostErrors.onHostDisplays;
            return 0;
        }
    }
    std::ostringstream text;
    text << "error " << int{event->error_code} << " of request " << int{event->request_code}
         << " on resource 0x" << std::hex << event->resourceid;
    gHostErrors.foreign.push_back(text.str());
    return 0;
}

} // namespace

class EditorWindow : public EditorWindowHost {
protected:
    void SetUp() override {
        // Room for the panel at 2x.
        ASSERT_TRUE(x.start("1600x1200x24")) << "Xvfb could not be started";
        // The plug-in opens its own connection to the display the host runs on.
        setenv("DISPLAY", x.displayName().c_str(), 1);
        display = XOpenDisplay(x.displayName().c_str());
        ASSERT_NE(display, nullptr);
        hostWindow = makeHostWindow();
        hostParent = parentOf(hostWindow);
        ASSERT_NO_FATAL_FAILURE(loadPlugin());
    }

    void TearDown() override {
        unloadPlugin();
        if (display) {
            if (hostWindow)
                XDestroyWindow(display, hostWindow);
            XCloseDisplay(display);
        }
    }

    Window makeHostWindow() {
        const int screen = DefaultScreen(display);
        Window w = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, kWidth, kHeight,
                                       0, 0, 0x202020);
        XStoreName(display, w, "Brumvex editor test host");
        XSelectInput(display, w, StructureNotifyMask);
        XMapWindow(display, w);
        XEvent event;
        do
            XNextEvent(display, &event);
        while (event.type != MapNotify);
        return w;
    }

    // The server has taken the host's input (XSync); then an Expose sent after it comes back
    // painted, which the editor, reading its events in order, handles after that input. Two
    // rounds: what the editor put in the same idle as the first repair is on the screen once the
    // second is.
    void pump() override {
        XSync(display, False);
        dispatch(effEditIdle);
        const std::vector<Window> editors = children(hostWindow);
        if (editors.empty())
            return;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(x.exposeRoundTrip(editors[0], 0, 0, 20000, [this] {
                dispatch(effEditIdle);
            })) << "the editor did not catch up within 20 s";
        }
    }

    std::vector<Window> children(Window parent) {
        Window root, up;
        Window *list = nullptr;
        unsigned int n = 0;
        std::vector<Window> out;
        if (XQueryTree(display, parent, &root, &up, &list, &n)) {
            out.assign(list, list + n);
            if (list)
                XFree(list);
        }
        return out;
    }

    RgbImage screenshot() override {
        // The plug-in's puts travel on its own connection: the server has taken them once the
        // editor has caught up.
        pump();
        const relcheck_test::Screenshot shot = x.capture(hostWindow);
        RgbImage image;
        image.width = shot.width;
        image.height = shot.height;
        for (const relcheck_test::Pixel &p : shot.pixels)
            image.pixels.push_back(0xFF000000u | (uint32_t{p.r} << 16) | (uint32_t{p.g} << 8) |
                                   p.b);
        return image;
    }

    // A real pointer: motion, press and release through XTest, at host window coordinates.
    void pointerTo(int px, int py) override {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(display, hostWindow, DefaultRootWindow(display), px, py, &rx, &ry,
                              &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, 0);
        pump();
    }
    void button(unsigned int which, bool down) {
        XTestFakeButtonEvent(display, which, down ? True : False, 0);
        pump();
    }
    void leftButton(bool down) override { button(1, down); }
    // Input queued at once, with no host loop in between: the editor reads it all in one go.
    void queuePointerTo(int px, int py) {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(display, hostWindow, DefaultRootWindow(display), px, py, &rx, &ry,
                              &child);
        XTestFakeMotionEvent(display, DefaultScreen(display), rx, ry, 0);
    }
    void queueLeftButton(bool down) { XTestFakeButtonEvent(display, 1, down ? True : False, 0); }
    // Button 5 is the wheel turned towards the user.
    void wheelTowardsUser() override {
        button(5, true);
        button(5, false);
    }

    relcheck_test::XSession x;
    Display *display = nullptr;
    Window hostWindow = 0;
};

TEST_F(EditorWindow, OpensAsAChildOfTheHostWindowAndShowsThePanel) {
    ASSERT_NO_FATAL_FAILURE(checkEditorRect());

    ASSERT_TRUE(openEditor(hostParent));
    pump();
    const std::vector<Window> editorWindows = children(hostWindow);
    ASSERT_EQ(editorWindows.size(), 1u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, editorWindows[0], &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);
    EXPECT_EQ(attributes.map_state, IsViewable);

    // The window shows exactly what the editor draws headless for the same program.
    const RgbImage shot = screenshot();
    shot.writePng(::testing::TempDir() + "editor_window.png");
    RgbImage expected;
    ASSERT_NO_FATAL_FAILURE(drawHeadless(expected));
    ASSERT_EQ(shot.width, expected.width);
    ASSERT_EQ(shot.height, expected.height);
    EXPECT_EQ(differentPixels(shot, expected), 0)
        << "the screenshot is in " << ::testing::TempDir();

    dispatch(effEditClose);
    EXPECT_TRUE(children(hostWindow).empty()) << "close destroys the window";
}

TEST_F(EditorWindow, ADragAndTheWheelReachTheHostBetweenEditBrackets) {
    ASSERT_NO_FATAL_FAILURE(
        checkADragReachesTheHostBetweenEditBrackets("editor_window_dragged.png"));
    checkTheWheelStepsTheMenuUnderThePointer();
}

// A gesture whose events all wait in the queue: the drag ends where the button went up, and a
// move after the release does not reach back into it.
TEST_F(EditorWindow, QueuedMovesNeverJumpPastTheRelease) {
    // Filter Freq's slider: 443..518 x 83..97, its handle at 460 for 0.25.
    effect->setParameter(effect, 19, 0.25f);
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    pointerTo(443 + 17 + 3, 90);
    takeEvents();
    queueLeftButton(true);
    queuePointerTo(443 + 17 + 3 + 34, 90);
    queueLeftButton(false);
    queuePointerTo(443 + 17 + 3 + 50, 90);
    pump();
    const std::vector<HostEvent> events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (HostEvent{brumvex::audioMasterBeginEdit, 19, 0.0f}));
    EXPECT_EQ(events.back(), (HostEvent{brumvex::audioMasterEndEdit, 19, 0.0f}));
    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i], (HostEvent{brumvex::audioMasterAutomate, 19, 0.75f})) << i;
    EXPECT_EQ(effect->getParameter(effect, 19), 0.75f);
}

// A double-click of the real pointer resets the slider under it, and the arrow keys nudge it: the
// X server stamps its own times on the presses, from which the editor tells a double-click, and
// gives the editor's window the keys while the pointer is over it.
TEST_F(EditorWindow, ADoubleClickResetsASliderAndTheArrowKeysNudgeIt) {
    using brumvex::audioMasterAutomate;
    using brumvex::audioMasterBeginEdit;
    using brumvex::audioMasterEndEdit;
    // Osc 1 Range's slider: 81..156 x 80..94; its default, no transposition, lies mid-way.
    constexpr int kParam = 22;
    constexpr int kLeft = 81;
    constexpr int kTop = 80;
    const float preset = 0.9f;
    const float reset = brumvex::kParameterTable[kParam].normalisedDefault();
    ASSERT_NE(reset, preset);
    effect->setParameter(effect, kParam, preset);
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    // On the handle, so that the first click moves nothing.
    const int handle = kLeft + static_cast<int>(68 * preset + 0.5f) + 3;
    pointerTo(handle, kTop + 7);
    takeEvents();
    // Queued at once, well within any double-click time.
    for (bool down : {true, false, true, false})
        queueLeftButton(down);
    pump();
    const std::vector<HostEvent> expected = {{audioMasterBeginEdit, kParam, 0.0f},
                                             {audioMasterEndEdit, kParam, 0.0f},
                                             {audioMasterBeginEdit, kParam, 0.0f},
                                             {audioMasterAutomate, kParam, reset},
                                             {audioMasterEndEdit, kParam, 0.0f}};
    EXPECT_EQ(takeEvents(), expected);
    EXPECT_EQ(effect->getParameter(effect, kParam), reset);
    EXPECT_EQ(handleLeftInImage(screenshot(), brumvex::CRect(kLeft, kTop, kLeft + 75, kTop + 14)),
              kLeft + static_cast<int>(68 * reset + 0.5f));

    // Up over the slider, then Shift+Down.
    const KeyCode up = XKeysymToKeycode(display, XK_Up);
    const KeyCode down = XKeysymToKeycode(display, XK_Down);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    XTestFakeKeyEvent(display, up, True, 0);
    XTestFakeKeyEvent(display, up, False, 0);
    XTestFakeKeyEvent(display, shift, True, 0);
    XTestFakeKeyEvent(display, down, True, 0);
    XTestFakeKeyEvent(display, down, False, 0);
    XTestFakeKeyEvent(display, shift, False, 0);
    pump();
    const float raised = reset + 0.01f;
    const float lowered = raised - 0.001f;
    const std::vector<HostEvent> nudged = {
        {audioMasterBeginEdit, kParam, 0.0f},   {audioMasterAutomate, kParam, raised},
        {audioMasterEndEdit, kParam, 0.0f},     {audioMasterBeginEdit, kParam, 0.0f},
        {audioMasterAutomate, kParam, lowered}, {audioMasterEndEdit, kParam, 0.0f}};
    EXPECT_EQ(takeEvents(), nudged);
}

TEST_F(EditorWindow, AMenuOpensItsListAndAClickPicks) {
    checkAMenuOpensItsListAndAClickPicks("editor_window_menu.png");
}

TEST_F(EditorWindow, HoveringASliderShowsItsValueInTheReadout) {
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    pointerTo(700, 10);
    const RgbImage away = screenshot();
    pointerTo(470, 90);
    const RgbImage over = screenshot();
    over.writePng(::testing::TempDir() + "editor_window_readout.png");
    int changed = 0;
    for (int y = 280; y < 298; ++y)
        for (int x = 205; x < 517; ++x)
            changed += over.at(x, y) != away.at(x, y);
    EXPECT_GT(changed, 40);
    int elsewhere = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            elsewhere +=
                (y < 280 || y >= 298 || x < 205 || x >= 517) && over.at(x, y) != away.at(x, y);
    EXPECT_EQ(elsewhere, 0) << "hovering changes nothing but the read-out";
}

// BRUMVEX_UI_SCALE set while it lives, unset after.
struct ScaleOverride : test_support::ScopedEnvironment {
    explicit ScaleOverride(const char *value) : ScopedEnvironment("BRUMVEX_UI_SCALE", value) {}
};

// At 2x the host is told the size of twice the panel, the window shows the 2x panel the kit
// draws headless, and a press at the window's pixel (2x, 2y) reaches the control at (x, y):
// a drag of a slider and a pick from a menu's list land as they do at 1x.
TEST_F(EditorWindow, AtTwiceTheSizeTheWindowShowsThePanelAndGesturesLandOnTheirControls) {
    ScaleOverride scale("2");
    brumvex::ERect *rect = nullptr;
    ASSERT_EQ(dispatch(brumvex::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 2 * kWidth);
    EXPECT_EQ(rect->bottom - rect->top, 2 * kHeight);
    XResizeWindow(display, hostWindow, 2 * kWidth, 2 * kHeight);
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    const std::vector<Window> editorWindows = children(hostWindow);
    ASSERT_EQ(editorWindows.size(), 1u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, editorWindows[0], &attributes));
    EXPECT_EQ(attributes.width, 2 * kWidth);
    EXPECT_EQ(attributes.height, 2 * kHeight);

    RgbImage expected;
    ASSERT_NO_FATAL_FAILURE(drawHeadless(expected, 2));
    const RgbImage shot = screenshot();
    shot.writePng(::testing::TempDir() + "editor_window_2x.png");
    ASSERT_EQ(shot.width, expected.width);
    ASSERT_EQ(shot.height, expected.height);
    EXPECT_EQ(differentPixels(shot, expected), 0)
        << "the screenshot is in " << ::testing::TempDir();

    effect->setParameter(effect, 19, 0.25f);
    pump();

    // Filter Freq's slider: 443..518 x 83..97, its handle at 460 for 0.25; a drag of 68 window
    // pixels is 34 panel pixels, half the travel.
    takeEvents();
    drag(2 * (443 + 17 + 3), 2 * 90, 2 * (443 + 17 + 3 + 34), 2 * 95, 6);
    std::vector<HostEvent> events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (HostEvent{brumvex::audioMasterBeginEdit, 19, 0.0f}));
    EXPECT_EQ(events[events.size() - 2], (HostEvent{brumvex::audioMasterAutomate, 19, 0.75f}));
    EXPECT_EQ(events.back(), (HostEvent{brumvex::audioMasterEndEdit, 19, 0.0f}));

    // The second oscillator's wave menu at 203, 52; entry 8 ("square20") is the ninth row of 14
    // panel pixels of the list below it.
    pointerTo(2 * 230, 2 * 59);
    click();
    pointerTo(2 * 230, 2 * (66 + 1 + 8 * 14 + 7));
    click();
    const std::vector<HostEvent> picked = {{brumvex::audioMasterBeginEdit, 26, 0.0f},
                                           {brumvex::audioMasterAutomate, 26, 0.8f},
                                           {brumvex::audioMasterEndEdit, 26, 0.0f}};
    EXPECT_EQ(takeEvents(), picked);
    dispatch(brumvex::effEditClose);
}

// Without the override the screen decides: Xft.dpi of 192 (a desktop at 200 %) gives the panel
// at 2x, 96 at 1x.
TEST_F(EditorWindow, TheScreensDpiChoosesTheScale) {
    unsetenv("BRUMVEX_UI_SCALE");
    const auto setDpi = [this](const char *resources) {
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(resources),
                        static_cast<int>(std::strlen(resources)));
        XSync(display, False);
    };
    setDpi("Xft.antialias:\t1\nXft.dpi:\t192\n");
    brumvex::ERect *rect = nullptr;
    ASSERT_EQ(dispatch(brumvex::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 2 * kWidth);
    EXPECT_EQ(rect->bottom - rect->top, 2 * kHeight);

    setDpi("Xft.dpi:\t96\n");
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    const std::vector<Window> editorWindows = children(hostWindow);
    ASSERT_EQ(editorWindows.size(), 1u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, editorWindows[0], &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    ASSERT_EQ(dispatch(brumvex::effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, kWidth);
    dispatch(brumvex::effEditClose);
}

TEST_F(EditorWindow, HostChangesFromAnotherThreadShowAtIdle) {
    checkHostChangesFromAnotherThreadShowAtIdle();
}

TEST_F(EditorWindow, AutomatedIdlesShowWhatAWholePaintShows) {
    checkAutomatedIdlesShowWhatAWholePaintShows();
}

TEST_F(EditorWindow, OddHostCallOrdersHaveDefinedAnswers) {
    checkEditorCallsWithoutAWindow();
    // Two opens without a close: one window, in the second parent.
    const Window second = makeHostWindow();
    ASSERT_TRUE(openEditor(hostParent));
    ASSERT_TRUE(openEditor(parentOf(second)));
    pump();
    EXPECT_TRUE(children(hostWindow).empty());
    EXPECT_EQ(children(second).size(), 1u);
    // The host destroys its window before closing the editor.
    XDestroyWindow(display, second);
    pump();
    dispatch(effEditClose);
    // No display to open: no window, no crash; the next open on the right display works.
    setenv("DISPLAY", ":9876", 1);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, hostParent), 0);
    dispatch(effEditIdle);
    setenv("DISPLAY", x.displayName().c_str(), 1);
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    EXPECT_EQ(children(hostWindow).size(), 1u);
    // The effect closed with its editor open: the window goes first.
    dispatch(effClose);
    effect = nullptr;
    XSync(display, False);
    EXPECT_TRUE(children(hostWindow).empty());
}

// The X server goes away under an open editor, as when a remote desktop connection drops or the
// display server restarts: the host lives on through idle, close and open, an edit under way
// ends, a new open fails while there is no server and works again once there is one.
TEST_F(EditorWindow, TheHostLivesOnWhenItsXServerGoesAway) {
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    // A drag on Filter Freq's slider under way: the edit bracket is open.
    pointerTo(443 + 17 + 3, 90);
    takeEvents();
    leftButton(true);
    const std::vector<HostEvent> pressed = takeEvents();
    ASSERT_FALSE(pressed.empty());
    ASSERT_EQ(pressed.front(), (HostEvent{brumvex::audioMasterBeginEdit, 19, 0.0f}));

    // The host's own connection dies with the server, and any call on it would end this process
    // through Xlib's default handler: this host makes none and leaves it open.
    display = nullptr;
    hostWindow = 0;
    x.stop();
    // Idle with something to draw each time: the editor meets its dead connection.
    for (int i = 0; i < 20; ++i) {
        effect->setParameter(effect, 33, static_cast<float>(i % 2));
        dispatch(effEditIdle);
    }
    EXPECT_EQ(takeEvents(), (std::vector<HostEvent>{{brumvex::audioMasterEndEdit, 19, 0.0f}}))
        << "the edit ends with the connection";
    dispatch(effEditClose);
    // No server: the open fails, idle and close find no editor.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, hostParent), 0);
    dispatch(effEditIdle);
    dispatch(effEditClose);

    // The display server is back: the editor opens in the host's new window and shows its panel.
    ASSERT_TRUE(x.start()) << "Xvfb could not be started again";
    setenv("DISPLAY", x.displayName().c_str(), 1);
    display = XOpenDisplay(x.displayName().c_str());
    ASSERT_NE(display, nullptr);
    hostWindow = makeHostWindow();
    hostParent = parentOf(hostWindow);
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    EXPECT_EQ(children(hostWindow).size(), 1u);
    effect->setParameter(effect, 33, 1.0f);
    pump();
    EXPECT_EQ(handleLeftInImage(screenshot(), brumvex::CRect(575, 278, 650, 292)), 575 + 68);
    dispatch(effEditClose);
    EXPECT_TRUE(children(hostWindow).empty());
}

// Two instances whose editors two host threads drive at once, each opened on a parent the host
// then destroys, so that the editors' own requests fail (BadWindow for X_DestroyWindow at close
// and for X_GetWindowAttributes at the next open). The host lives through it all; every such
// error stays with the editor whose request it was; the host's handler gets exactly the errors
// of its own connections, which it provokes in between, and is in place again at the end.
TEST_F(EditorWindow, TwoEditorsOnTwoHostThreadsKeepTheirXErrorsFromTheHost) {
    constexpr int kRounds = 150;
    brumvex::AEffect *second = library->entry("VSTPluginMain")(HostRecorder::callback);
    ASSERT_NE(second, nullptr);
    second->dispatcher(second, brumvex::effOpen, 0, 0, nullptr, 0.0f);
    brumvex::AEffect *const effects[2] = {effect, second};
    Display *hosts[2] = {XOpenDisplay(x.displayName().c_str()),
                         XOpenDisplay(x.displayName().c_str())};
    ASSERT_NE(hosts[0], nullptr);
    ASSERT_NE(hosts[1], nullptr);
    {
        std::lock_guard<std::mutex> guard(gHostErrors.lock);
        gHostErrors.hostDisplays = {hosts[0], hosts[1], display};
        gHostErrors.onHostDisplays = 0;
        gHostErrors.foreign.clear();
    }
    const XErrorHandler before = XSetErrorHandler(recordHostError);

    std::atomic<int> failedOpens{0};
    std::atomic<int> openedOnDestroyed{0};
    std::atomic<int> hostCaused{0};
    auto host = [&](int which) {
        brumvex::AEffect *e = effects[which];
        Display *d = hosts[which];
        auto call = [e](int32_t opcode, void *ptr) {
            return e->dispatcher(e, opcode, 0, 0, ptr, 0.0f);
        };
        for (int round = 0; round < kRounds; ++round) {
            const Window parent =
                XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, 0, 0x202020);
            XMapWindow(d, parent);
            XSync(d, False);
            if (call(effEditOpen, parentOf(parent)) != 1)
                ++failedOpens;
            // A slider moved by the host at each idle: a put and a pump each time.
            for (int idle = 0; idle < 24; ++idle) {
                e->setParameter(e, 33, static_cast<float>(idle % 2));
                call(effEditIdle, nullptr);
            }
            XDestroyWindow(d, parent);
            XSync(d, False);
            call(effEditClose, nullptr);
            if (call(effEditOpen, parentOf(parent)) != 0)
                ++openedOnDestroyed;
            call(effEditClose, nullptr);
            // The host's own failing request, on its own connection.
            XMapWindow(d, parent);
            XSync(d, False);
            ++hostCaused;
        }
    };
    std::thread first(host, 0);
    std::thread other(host, 1);
    first.join();
    other.join();
    const XErrorHandler after = XSetErrorHandler(before);

    EXPECT_EQ(after, &recordHostError) << "the host's handler is in place again";
    EXPECT_EQ(failedOpens.load(), 0);
    EXPECT_EQ(openedOnDestroyed.load(), 0);
    std::lock_guard<std::mutex> guard(gHostErrors.lock);
    EXPECT_EQ(gHostErrors.onHostDisplays, hostCaused.load());
    EXPECT_TRUE(gHostErrors.foreign.empty())
        << gHostErrors.foreign.size() << " errors of the editors' connections reached the host, "
        << "the first: " << (gHostErrors.foreign.empty() ? "" : gHostErrors.foreign.front());
    second->dispatcher(second, brumvex::effClose, 0, 0, nullptr, 0.0f);
    XCloseDisplay(hosts[0]);
    XCloseDisplay(hosts[1]);
}
