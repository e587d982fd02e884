// The editor in a real window of each platform, checked the same way everywhere: a fixture that
// loads the built plug-in through its entry point as a host does, and the checks that read the
// screen and move the pointer. Each platform's test supplies its host window, event loop, screen
// and pointer.
#ifndef BRUMVEX_TESTS_EDITOR_EDITOR_WINDOW_CHECKS_H
#define BRUMVEX_TESTS_EDITOR_EDITOR_WINDOW_CHECKS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "plugin/vst/aeffectx.h"
#include "rgb_image.h"
#include "tests/plugin/plugin_host.h"

namespace editor_test {

// The editor's size as hosts are told it, in pixels.
constexpr int kWidth = 734;
constexpr int kHeight = 328;

// Pixels that differ between two images on the bits in mask; every pixel when the sizes differ.
int differentPixels(const RgbImage &a, const RgbImage &b, uint32_t mask = 0xFFFFFFFFu);

class EditorWindowHost : public ::testing::Test {
protected:
    // Loads the plug-in with gHost as its host and opens the effect; drops the events so far.
    void loadPlugin();
    // Closes the effect, when still open, and unloads the library.
    void unloadPlugin();

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void *ptr = nullptr,
                      float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    bool openEditor(void *parent) { return dispatch(brumvex::effEditOpen, 0, 0, parent) == 1; }
    std::vector<HostEvent> takeEvents() { return gHost.take(); }

    // The host's GUI loop, with effEditIdle, until the editor has handled every input and change
    // made before the call and the screen shows what it drew (the plug-in reads its events and
    // draws inside idle); a test failure when that takes more than a generous deadline. Without
    // an editor window, one turn of the loop.
    virtual void pump() = 0;
    // The host window's client area as the screen shows it, once the editor has caught up.
    virtual RgbImage screenshot() = 0;
    // A user's pointer at host window coordinates, its left button and its wheel; each returns
    // once the editor has handled it.
    virtual void pointerTo(int x, int y) = 0;
    virtual void leftButton(bool down) = 0;
    virtual void wheelTowardsUser() = 0;

    void click();
    void drag(int fromX, int fromY, int toX, int toY, int steps);

    // The editor's rect and flag, asked before any window.
    void checkEditorRect();
    // What the editor draws headless for program 0 at scale 1 or 2: what its window must show.
    void drawHeadless(RgbImage &panel, int scale = 1);
    // Idle, close and open with no usable parent: defined answers and no window.
    void checkEditorCallsWithoutAWindow();
    // A drag on Filter Freq's slider from a quarter to three quarters; the picture of the panel
    // afterwards goes to the test's temporary folder under this name.
    void checkADragReachesTheHostBetweenEditBrackets(const std::string &picture);
    void checkTheWheelStepsTheMenuUnderThePointer();
    void checkAMenuOpensItsListAndAClickPicks(const std::string &picture);
    void checkHostChangesFromAnotherThreadShowAtIdle();
    // Host automation of a slider shown idle by idle (the window puts only the slider's rectangle)
    // leaves the screen as a freshly opened editor in the same state shows it, pixel for pixel.
    void checkAutomatedIdlesShowWhatAWholePaintShows();

    std::unique_ptr<PluginLibrary> library;
    brumvex::AEffect *effect = nullptr;
    // The host window as effEditOpen takes it, set by the platform's fixture.
    void *hostParent = nullptr;
};

} // namespace editor_test

#endif
