// The editor in-process on a real SynthEffect, without a window system: a host that records what
// the plug-in tells it, a window that records what it is asked to show, and the panel's pixels.
#ifndef BRUMVEX_TESTS_EDITOR_EDITOR_FIXTURE_H
#define BRUMVEX_TESTS_EDITOR_EDITOR_FIXTURE_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/kit/geometry.h"
#include "editor/kit/view.h"
#include "editor/synth_editor.h"
#include "editor/window/editor_window.h"
#include "plugin/synth_effect.h"
#include "plugin/vst_editor.h"
#include "rgb_image.h"

namespace editor_test {

struct HostEvent {
    int32_t opcode;
    int32_t index;
    float value;
    bool operator==(const HostEvent &o) const {
        return opcode == o.opcode && index == o.index && value == o.value;
    }
};
std::ostream &operator<<(std::ostream &out, const HostEvent &event);

// The automation calls and edit brackets the plug-in sends, in order, from any thread.
class HostRecorder {
public:
    static intptr_t VSTCALLBACK callback(brumvex::AEffect *effect, int32_t opcode, int32_t index,
                                         intptr_t value, void *ptr, float opt);
    std::vector<HostEvent> take();
    // audioMasterUpdateDisplay calls since the last take of them: program changes and names.
    int takeUpdateDisplays() { return updateDisplays.exchange(0); }

private:
    std::atomic<int> updateDisplays{0};
    std::mutex lock;
    std::vector<HostEvent> events;
};
extern HostRecorder gHost;

// What the editor asked of its window; the fake window's factory reads failOpen.
struct WindowLog {
    int opened = 0;
    int closed = 0;
    int pumps = 0;
    bool failOpen = false;
    void *parent = nullptr;
    std::vector<brumvex::CRect> puts;
};
extern WindowLog gWindowLog;
std::unique_ptr<brumvex::EditorWindow> createRecordingWindow();

class EditorFixture : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Opens the editor (headless unless a factory is given) on the effect's current values.
    void makeEditor(brumvex::EditorWindowFactory factory = nullptr);
    void open();
    // One host idle call, then the panel as the window would show it.
    RgbImage idleAndCapture();
    RgbImage capture() const;

    // A click or a drag through the frame's mouse entry points, in panel pixels.
    void press(int x, int y, int buttons = brumvex::kLButton);
    void moveTo(int x, int y, int buttons = brumvex::kLButton);
    void release(int x, int y, int buttons = brumvex::kLButton);
    void click(int x, int y);
    void hover(int x, int y);
    void wheel(int x, int y, float notches, int buttons = 0);

    std::unique_ptr<brumvex::SynthEffect> effect;
    brumvex::SynthEditor *editor = nullptr; // the panel of the effect's editor
};

// A slider's handle as the pixels show it: the columns that differ from the track bitmap, or -1.
int handleLeftInImage(const RgbImage &image, const brumvex::CRect &slider);
// True when rect in image equals, pixel for pixel, the kit drawing text on bitmap resource
// bitmapId (menus with their arrow, displays centred) in the same place.
bool showsText(const RgbImage &image, const brumvex::CRect &rect, int bitmapId, const char *text,
               bool asMenu);

} // namespace editor_test

#endif
