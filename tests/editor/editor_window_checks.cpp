// The checks of the editor in a real window that read the same on every platform.
#include "editor_window_checks.h"

#include <algorithm>
#include <thread>

#include "editor/kit/frame.h"
#include "editor/synth_editor.h"
#include "plugin/synth_effect.h"
#include "plugin/vst_editor.h"

namespace editor_test {

using brumvex::audioMasterAutomate;
using brumvex::audioMasterBeginEdit;
using brumvex::audioMasterEndEdit;
using brumvex::CRect;

// Counts the pixels that differ once both images are ANDed with mask, so bits outside the mask are
// ignored; images of unequal size count every pixel of the larger one as different.
int differentPixels(const RgbImage &a, const RgbImage &b, uint32_t mask) {
    if (a.width != b.width || a.height != b.height)
        return static_cast<int>(std::max(a.pixels.size(), b.pixels.size()));
    int different = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        different += (a.pixels[i] & mask) != (b.pixels[i] & mask);
    return different;
}

// The effect is made through the library's entry point with the recording host callback; the
// events from effOpen are taken and dropped so each check sees only its own host calls. A failed
// assertion returns early and leaves effect null.
void EditorWindowHost::loadPlugin() {
    library = std::make_unique<PluginLibrary>();
    ASSERT_TRUE(library->loaded());
    brumvex::VstPluginMainProc entry = library->entry("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    effect = entry(HostRecorder::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(brumvex::effOpen);
    takeEvents();
}

// Sends effClose only if an effect was created, then clears the pointer before releasing the
// library the effect came from, so a second call does nothing.
void EditorWindowHost::unloadPlugin() {
    if (effect)
        dispatch(brumvex::effClose);
    effect = nullptr;
    library.reset();
}

void EditorWindowHost::click() {
    leftButton(true);
    leftButton(false);
}

// The pointer moves in steps equal parts by integer division, and the last step lands exactly on
// the target: 463 to 497 in 6 steps passes 468, 474, 480, 485, 491, 497.
void EditorWindowHost::drag(int fromX, int fromY, int toX, int toY, int steps) {
    pointerTo(fromX, fromY);
    leftButton(true);
    for (int i = 1; i <= steps; ++i)
        pointerTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
    leftButton(false);
}

// Only the size is checked, not where the rectangle starts.
void EditorWindowHost::checkEditorRect() {
    brumvex::ERect *rect = nullptr;
    ASSERT_EQ(dispatch(brumvex::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, kWidth);
    EXPECT_EQ(rect->bottom - rect->top, kHeight);
    EXPECT_TRUE(effect->flags & brumvex::effFlagsHasEditor);
}

// Paints the panel without a window. It uses a private effect on program 0 and the panel of an
// editor made for it, scaled and opened on a dummy parent, with one idle to draw. The frame's
// pixels are copied at pixel size, twice the panel in each direction at scale 2. panel is left
// untouched if the open fails.
void EditorWindowHost::drawHeadless(RgbImage &panel, int scale) {
    brumvex::SynthEffect local(HostRecorder::callback);
    local.setProgram(0);
    // Owned by local from here on.
    brumvex::SynthEditor *headless = &(new brumvex::VstEditor(&local, nullptr))->getPanel();
    static int parent;
    headless->setScale(scale);
    ASSERT_TRUE(headless->open(&parent));
    headless->idle();
    const brumvex::CFrame *frame = headless->getFrame();
    panel = RgbImage(frame->getPixelWidth(), frame->getPixelHeight(), frame->getPixels());
}

// None of these calls may crash or open anything; pump then handles whatever the server sent back.
void EditorWindowHost::checkEditorCallsWithoutAWindow() {
    // Idle and close before any open.
    dispatch(brumvex::effEditIdle);
    dispatch(brumvex::effEditClose);
    // A null parent and one that is no window.
    EXPECT_EQ(dispatch(brumvex::effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(dispatch(brumvex::effEditOpen, 0, 0, reinterpret_cast<void *>(uintptr_t{0x3ffffe})),
              0);
    pump();
}

// At 0.25 the handle sits at 443 + 68 × 0.25 = 460. The drag starts 3 pixels into it and moves 34
// pixels, half the 68-pixel travel, so the value ends at 0.75 and the handle at 443 + 51.
void EditorWindowHost::checkADragReachesTheHostBetweenEditBrackets(const std::string &picture) {
    // Filter Freq's slider: 443..518 x 83..97.
    effect->setParameter(effect, 19, 0.25f);
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    takeEvents();
    const RgbImage before = screenshot();
    drag(443 + 17 + 3, 90, 443 + 17 + 3 + 34, 95, 6);
    const std::vector<HostEvent> events = takeEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (HostEvent{audioMasterBeginEdit, 19, 0.0f}));
    EXPECT_EQ(events.back(), (HostEvent{audioMasterEndEdit, 19, 0.0f}));
    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].opcode, audioMasterAutomate);
    EXPECT_EQ(events[events.size() - 2], (HostEvent{audioMasterAutomate, 19, 0.75f}));
    EXPECT_EQ(effect->getParameter(effect, 19), 0.75f);
    const RgbImage after = screenshot();
    EXPECT_EQ(handleLeftInImage(before, CRect(443, 83, 518, 97)), 443 + 17);
    EXPECT_EQ(handleLeftInImage(after, CRect(443, 83, 518, 97)), 443 + 51);
    after.writePng(::testing::TempDir() + picture);
}

// No open is made here, so the editor must already be open. Menu values step by 1/7, and one wheel
// notch moves 2/7 to 3/7.
void EditorWindowHost::checkTheWheelStepsTheMenuUnderThePointer() {
    // Towards the user over the first LFO's target menu: the next entry.
    effect->setParameter(effect, 3, 2.0f / 7.0f);
    pump();
    takeEvents();
    pointerTo(230, 190);
    wheelTowardsUser();
    const std::vector<HostEvent> expected = {{audioMasterBeginEdit, 3, 0.0f},
                                             {audioMasterAutomate, 3, 3.0f / 7.0f},
                                             {audioMasterEndEdit, 3, 0.0f}};
    EXPECT_EQ(takeEvents(), expected);
    EXPECT_TRUE(showsText(screenshot(), CRect(205, 185, 280, 199), 103, "osc 2 vol", true));
}

// The menu's box ends at 52 + 14 = 66, and the ninth row's middle is at 66 + 1 + 112 + 7 = 186.
// Its value 0.8 follows from entries 0.1 apart.
void EditorWindowHost::checkAMenuOpensItsListAndAClickPicks(const std::string &picture) {
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    takeEvents();
    // The second oscillator's wave menu at 203, 52; its list opens below it.
    pointerTo(230, 59);
    click();
    const RgbImage listShown = screenshot();
    listShown.writePng(::testing::TempDir() + picture);
    // Entry 8 ("square20") is the ninth row of 14 pixels below the menu's box.
    pointerTo(230, 66 + 1 + 8 * 14 + 7);
    click();
    const std::vector<HostEvent> expected = {{audioMasterBeginEdit, 26, 0.0f},
                                             {audioMasterAutomate, 26, 0.8f},
                                             {audioMasterEndEdit, 26, 0.0f}};
    EXPECT_EQ(takeEvents(), expected);
    EXPECT_EQ(effect->getParameter(effect, 26), 0.8f);
    EXPECT_TRUE(showsText(screenshot(), CRect(203, 52, 278, 66), 103, "square20", true));
}

// The join finishes the store before pump, so the idle must show it: the handle at the right end,
// 575 + 68.
void EditorWindowHost::checkHostChangesFromAnotherThreadShowAtIdle() {
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    std::thread automation([this] { effect->setParameter(effect, 33, 1.0f); });
    automation.join();
    pump();
    EXPECT_EQ(handleLeftInImage(screenshot(), CRect(575, 278, 650, 292)), 575 + 68);
}

// The handles left at 1 and 0 must be covered by later idles. Reopening paints the panel whole,
// and the last value places the handle at 575 + round(0.38 × 68) = 575 + 26.
void EditorWindowHost::checkAutomatedIdlesShowWhatAWholePaintShows() {
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    // To either end and back into the track, the handle's old place to be covered each time.
    for (const float value : {1.0f, 0.0f, 0.37f, 0.38f}) {
        effect->setParameter(effect, 33, value);
        pump();
    }
    const RgbImage incremental = screenshot();
    dispatch(brumvex::effEditClose);
    ASSERT_TRUE(openEditor(hostParent));
    pump();
    const RgbImage whole = screenshot();
    EXPECT_EQ(handleLeftInImage(whole, CRect(575, 278, 650, 292)),
              575 + static_cast<int>(0.38f * 68 + 0.5f));
    EXPECT_EQ(differentPixels(incremental, whole), 0);
    dispatch(brumvex::effEditClose);
}

} // namespace editor_test
