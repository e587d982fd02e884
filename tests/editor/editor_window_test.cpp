// The editor in a real X11 window under Xvfb, driven as a host drives it: the built brumvex.so
// loaded through its entry point, a top-level window of the host's as the parent, effEditIdle
// pumped from the host's thread, a user's pointer and wheel through XTest.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editor/kit/frame.h"
#include "editor/synth_editor.h"
#include "editor_fixture.h"
#include "tests/plugin/plugin_host.h"
#include "tests/relcheck/x11_session.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The interface names one by one: with all of brumvex in view, its EditorWindow would clash with
// this file's fixture.
using brumvex::AEffect;
using brumvex::audioMasterAutomate;
using brumvex::audioMasterBeginEdit;
using brumvex::audioMasterEndEdit;
using brumvex::audioMasterVersion;
using brumvex::effClose;
using brumvex::effEditClose;
using brumvex::effEditGetRect;
using brumvex::effEditIdle;
using brumvex::effEditOpen;
using brumvex::effFlagsHasEditor;
using brumvex::effOpen;
using brumvex::ERect;
using brumvex::SynthEffect;
using brumvex::VstPluginMainProc;
using namespace editor_test;

namespace {

constexpr int kWidth = 734;
constexpr int kHeight = 328;

std::mutex gEventsLock;
std::vector<HostEvent> gEvents;

intptr_t VSTCALLBACK windowTestHost(AEffect *, int32_t opcode, int32_t index, intptr_t, void *,
                                    float opt) {
    if (opcode == audioMasterVersion)
        return 2400;
    if (opcode == audioMasterAutomate || opcode == audioMasterBeginEdit ||
        opcode == audioMasterEndEdit) {
        std::lock_guard<std::mutex> guard(gEventsLock);
        gEvents.push_back({opcode, index, opcode == audioMasterAutomate ? opt : 0.0f});
    }
    return 0;
}

std::vector<HostEvent> takeEvents() {
    std::lock_guard<std::mutex> guard(gEventsLock);
    std::vector<HostEvent> out;
    out.swap(gEvents);
    return out;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.start()) << "Xvfb could not be started";
        // The plug-in opens its own connection to the display the host runs on.
        setenv("DISPLAY", x.displayName().c_str(), 1);
        display = XOpenDisplay(x.displayName().c_str());
        ASSERT_NE(display, nullptr);
        hostWindow = makeHostWindow();
        library = std::make_unique<PluginLibrary>();
        ASSERT_TRUE(library->loaded());
        VstPluginMainProc entry = library->entry("VSTPluginMain");
        ASSERT_NE(entry, nullptr);
        effect = entry(windowTestHost);
        ASSERT_NE(effect, nullptr);
        dispatch(effOpen);
        takeEvents();
    }

    void TearDown() override {
        if (effect)
            dispatch(effClose);
        effect = nullptr;
        library.reset();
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

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    bool openEditor(Window parent) {
        return dispatch(effEditOpen, 0, 0, reinterpret_cast<void *>(parent)) == 1;
    }

    // The host's GUI loop for a while: the plug-in reads its events and draws inside idle.
    void pump(int ms = 120) {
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

    RgbImage screenshot() {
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
    void pointerTo(int px, int py) {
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
    void drag(int fromX, int fromY, int toX, int toY, int steps) {
        pointerTo(fromX, fromY);
        button(1, true);
        for (int i = 1; i <= steps; ++i)
            pointerTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        button(1, false);
    }

    relcheck_test::XSession x;
    Display *display = nullptr;
    Window hostWindow = 0;
    std::unique_ptr<PluginLibrary> library;
    AEffect *effect = nullptr;
};

TEST_F(EditorWindow, OpensAsAChildOfTheHostWindowAndShowsThePanel) {
    ERect *rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, kWidth);
    EXPECT_EQ(rect->bottom - rect->top, kHeight);
    EXPECT_TRUE(effect->flags & effFlagsHasEditor);

    ASSERT_TRUE(openEditor(hostWindow));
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
    SynthEffect local(HostRecorder::callback);
    local.setProgram(0);
    brumvex::SynthEditor *headless =
        new brumvex::SynthEditor(&local, local.getWaveNames(), local.getWaveCount(), nullptr);
    static int parent;
    ASSERT_TRUE(headless->open(&parent));
    headless->idle();
    const brumvex::CFrame *frame = headless->getFrame();
    const RgbImage expected(frame->getWidth(), frame->getHeight(), frame->getPixels());
    ASSERT_EQ(shot.width, expected.width);
    ASSERT_EQ(shot.height, expected.height);
    int different = 0;
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        different += shot.pixels[i] != expected.pixels[i];
    EXPECT_EQ(different, 0) << "the screenshot is in " << ::testing::TempDir();

    dispatch(effEditClose);
    EXPECT_TRUE(children(hostWindow).empty()) << "close destroys the window";
}

TEST_F(EditorWindow, ADragAndTheWheelReachTheHostBetweenEditBrackets) {
    // Filter Freq's slider: 443..518 × 83..97.
    effect->setParameter(effect, 19, 0.25f);
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    takeEvents();
    const RgbImage before = screenshot();
    drag(443 + 17 + 3, 90, 443 + 17 + 3 + 34, 95, 6);
    std::vector<HostEvent> events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (HostEvent{audioMasterBeginEdit, 19, 0.0f}));
    EXPECT_EQ(events.back(), (HostEvent{audioMasterEndEdit, 19, 0.0f}));
    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].opcode, audioMasterAutomate);
    EXPECT_EQ(events[events.size() - 2], (HostEvent{audioMasterAutomate, 19, 0.75f}));
    EXPECT_EQ(effect->getParameter(effect, 19), 0.75f);
    const RgbImage after = screenshot();
    EXPECT_EQ(handleLeftInImage(before, brumvex::CRect(443, 83, 518, 97)), 443 + 17);
    EXPECT_EQ(handleLeftInImage(after, brumvex::CRect(443, 83, 518, 97)), 443 + 51);
    after.writePng(::testing::TempDir() + "editor_window_dragged.png");

    // The wheel towards the user over the first LFO's target menu steps to the next entry.
    effect->setParameter(effect, 3, 2.0f / 7.0f);
    pump();
    takeEvents();
    pointerTo(230, 190);
    button(5, true);
    button(5, false);
    events = takeEvents();
    const std::vector<HostEvent> expected = {{audioMasterBeginEdit, 3, 0.0f},
                                             {audioMasterAutomate, 3, 3.0f / 7.0f},
                                             {audioMasterEndEdit, 3, 0.0f}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(
        showsText(screenshot(), brumvex::CRect(205, 185, 280, 199), 103, "osc 2 vol", true));
}

TEST_F(EditorWindow, AMenuOpensItsListAndAClickPicks) {
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    takeEvents();
    // The second oscillator's wave menu at 203, 52; its list opens below it.
    pointerTo(230, 59);
    button(1, true);
    button(1, false);
    const RgbImage listShown = screenshot();
    listShown.writePng(::testing::TempDir() + "editor_window_menu.png");
    // Entry 8 ("square20") is the ninth row of 14 pixels below the menu's box.
    pointerTo(230, 66 + 1 + 8 * 14 + 7);
    button(1, true);
    button(1, false);
    const std::vector<HostEvent> expected = {{audioMasterBeginEdit, 26, 0.0f},
                                             {audioMasterAutomate, 26, 0.8f},
                                             {audioMasterEndEdit, 26, 0.0f}};
    EXPECT_EQ(takeEvents(), expected);
    EXPECT_EQ(effect->getParameter(effect, 26), 0.8f);
    EXPECT_TRUE(showsText(screenshot(), brumvex::CRect(203, 52, 278, 66), 103, "square20", true));
}

TEST_F(EditorWindow, HoveringASliderShowsItsValueInTheReadout) {
    ASSERT_TRUE(openEditor(hostWindow));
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
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    std::thread automation([this] { effect->setParameter(effect, 33, 1.0f); });
    automation.join();
    pump();
    EXPECT_EQ(handleLeftInImage(screenshot(), brumvex::CRect(575, 278, 650, 292)), 575 + 68);
}

TEST_F(EditorWindow, OddHostCallOrdersHaveDefinedAnswers) {
    // Idle and close before any open.
    dispatch(effEditIdle);
    dispatch(effEditClose);
    // A null parent and an id that is no window.
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void *>(uintptr_t{0x3ffffe})), 0);
    pump(20);
    // Two opens without a close: one window, in the second parent.
    const Window second = makeHostWindow();
    ASSERT_TRUE(openEditor(hostWindow));
    ASSERT_TRUE(openEditor(second));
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
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void *>(hostWindow)), 0);
    dispatch(effEditIdle);
    setenv("DISPLAY", x.displayName().c_str(), 1);
    ASSERT_TRUE(openEditor(hostWindow));
    pump();
    EXPECT_EQ(children(hostWindow).size(), 1u);
    // The effect closed with its editor open: the window goes first.
    dispatch(effClose);
    effect = nullptr;
    XSync(display, False);
    EXPECT_TRUE(children(hostWindow).empty());
}
