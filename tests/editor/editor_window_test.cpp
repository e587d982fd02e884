// The editor in a real X11 window under Xvfb, driven as a host drives it: the built brumvex.so
// loaded through its entry point, a top-level window of the host's as the parent, effEditIdle
// pumped from the host's thread, a user's pointer and wheel through XTest.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor_window_checks.h"
#include "tests/relcheck/x11_session.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The interface names one by one: with all of brumvex in view, its EditorWindow would clash with
// this file's fixture.
using brumvex::effClose;
using brumvex::effEditClose;
using brumvex::effEditIdle;
using brumvex::effEditOpen;
using namespace editor_test;

namespace {

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void *parentOf(Window window) {
    return reinterpret_cast<void *>(window);
}

} // namespace

class EditorWindow : public EditorWindowHost {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.start()) << "Xvfb could not be started";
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

    void runHostLoop(int ms) override {
        XSync(display, False);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            dispatch(effEditIdle);
            sleepMs(4);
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
        // The plug-in's puts travel on its own connection: give the server time to take them.
        pump(40);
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
        pump(30);
    }
    void button(unsigned int which, bool down) {
        XTestFakeButtonEvent(display, which, down ? True : False, 0);
        pump(30);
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
    XSync(display, False);
    sleepMs(100); // the server passes the input on to the editor's connection
    pump();
    const std::vector<HostEvent> events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (HostEvent{brumvex::audioMasterBeginEdit, 19, 0.0f}));
    EXPECT_EQ(events.back(), (HostEvent{brumvex::audioMasterEndEdit, 19, 0.0f}));
    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i], (HostEvent{brumvex::audioMasterAutomate, 19, 0.75f})) << i;
    EXPECT_EQ(effect->getParameter(effect, 19), 0.75f);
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

TEST_F(EditorWindow, HostChangesFromAnotherThreadShowAtIdle) {
    checkHostChangesFromAnotherThreadShowAtIdle();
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
    XSync(display, False);
    pump(40);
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
