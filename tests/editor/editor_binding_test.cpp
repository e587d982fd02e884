// Controls and parameters following each other: the user's gestures through the kit's mouse
// entry points reach the effect and the host between edit brackets; the host's changes reach the
// controls at the next idle only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/kit/frame.h"
#include "editor/kit/horizontal_slider.h"
#include "editor/kit/option_menu.h"
#include "editor/kit/param_display.h"
#include "editor/kit/text_label.h"
#include "editor_fixture.h"
#include "engine/synth_engine.h"
#include "instrument/parameter_table.h"
#include "tests/plugin/allocation_counter.h"

using namespace brumvex;
using namespace editor_test;

namespace {

// The three events a bracketed edit sends the host: begin, the automated value, then end.
HostEvent begin(int index) {
    return {audioMasterBeginEdit, index, 0.0f};
}
HostEvent automate(int index, float value) {
    return {audioMasterAutomate, index, value};
}
HostEvent end(int index) {
    return {audioMasterEndEdit, index, 0.0f};
}

// The wave index oscillator osc plays once the audio thread has taken the stored values.
int engineWave(SynthEffect &effect, int osc) {
    // A one-sample processReplacing with no inputs lets the engine take the stored parameter
    // values. The oscillator's wave is then compared with each of the engine's waves in turn. The
    // result is -1 when none matches.
    float l = 0.0f, r = 0.0f;
    float *outputs[2] = {&l, &r};
    effect.processReplacing(nullptr, outputs, 1);
    SynthEngine &engine = effect.getEngine();
    for (int i = 0; i < engine.getWaveCount(); ++i) {
        if (engine.getOsc(osc).getWave() == engine.getWave(i))
            return i;
    }
    return -1;
}

} // namespace

// The lookups give nullptr when the control at that index is missing or of another kind, and tests
// dereference them, so they assume an open editor.
class EditorBinding : public EditorFixture {
protected:
    COptionMenu *menu(int parameter) {
        return dynamic_cast<COptionMenu *>(editor->getControl(parameter));
    }
    CHorizontalSlider *slider(int parameter) {
        return dynamic_cast<CHorizontalSlider *>(editor->getControl(parameter));
    }
    // Clicks the menu open and then its entry.
    void pick(int parameter, int entry) {
        COptionMenu *m = menu(parameter);
        const CRect box = m->getViewSize();
        click(box.left + 10, box.top + 7);
        ASSERT_TRUE(m->isListOpen());
        const CRect list = m->getListRect();
        // Each entry row is kEntryHeight tall. The click lands 1 + 7 pixels into the row of entry
        // `entry`, below the list's top edge.
        click(list.left + 20, list.top + 1 + entry * COptionMenu::kEntryHeight + 7);
        ASSERT_FALSE(m->isListOpen());
    }
};

// The slider spans x 81 to 156 and its 7-pixel handle travels 68 pixels. Pressing at 84 on the
// handle and moving 34 pixels to 118 gives 34 / 68 = 0.5. The handle's left edge ends at 81 + 34 =
// 115, and a range of 0.5 shows as 0.
TEST_F(EditorBinding, DraggingOsc1RangeToItsMiddleAutomatesHalfAndShowsZero) {
    effect->setParameter(paramIndex(Param::Osc1Range), 0.0f);
    open();
    editor->idle();
    // Clears the events from open and the first idle, so only the drag's events are checked.
    gHost.take();
    // Press on the handle (81..87) and drag it 34 pixels: half of the travel of 68.
    press(84, 87);
    moveTo(100, 87);
    moveTo(118, 90);
    // A drag updates its own display at once, unlike a host change, which waits for idle.
    EXPECT_EQ(editor->getRangeDisplay(0)->getValue(), 0.0f) << "shown at once, before idle";
    release(118, 90);
    const std::vector<HostEvent> events = gHost.take();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), begin(paramIndex(Param::Osc1Range)));
    EXPECT_EQ(events[events.size() - 2], automate(paramIndex(Param::Osc1Range), 0.5f));
    EXPECT_EQ(events.back(), end(paramIndex(Param::Osc1Range)));
    for (size_t i = 1; i + 1 < events.size(); ++i)
        EXPECT_EQ(events[i].opcode, audioMasterAutomate) << "only automation inside the brackets";
    // The effect holds the automated value before any audio is processed.
    EXPECT_EQ(effect->getParameter(paramIndex(Param::Osc1Range)), 0.5f);
    float l = 0.0f, r = 0.0f;
    float *outputs[2] = {&l, &r};
    effect->processReplacing(nullptr, outputs, 1);
    // The engine sees the range only after processReplacing has taken it.
    EXPECT_EQ(effect->getEngine().getOsc(0).getRange(), 0.0f);
    const RgbImage image = idleAndCapture();
    EXPECT_TRUE(showsText(image, CRect(131, 66, 156, 79), 106, "0", false));
    EXPECT_EQ(handleLeftInImage(image, CRect(81, 80, 156, 94)), 115);
}

// Filter Freq's handle travels 68 pixels, so one pixel is 1/68. A track press at 480 centres the
// 7-pixel handle there: its left edge goes to 477, giving (477 − 443) / 68 = 0.5. In the Shift
// case, 68 pixels move the value 0.1. In the mid-drag case, 34 plain pixels give 0.5 and 34 fine
// ones add 0.05, so 0.55.
TEST_F(EditorBinding, SliderGestures) {
    const struct {
        const char *what;
        float start;
        void (*gesture)(EditorBinding &);
        float expected;
    } cases[] = {
        // Filter Freq's slider lies at 443..518, y 83..97; its handle is 7 pixels wide.
        {"a press on the track puts the handle's middle there", 0.0f,
         [](EditorBinding &t) { t.click(443 + 34 + 3, 90); }, 0.5f},
        {"a press on the handle does not move it", 0.5f,
         [](EditorBinding &t) { t.click(443 + 34 + 6, 90); }, 0.5f},
        {"a drag follows the pointer", 0.25f,
         [](EditorBinding &t) {
             t.press(443 + 17 + 1, 90);
             t.moveTo(443 + 17 + 1 + 17, 60);
             t.release(443 + 17 + 1 + 17, 60);
         },
         0.5f},
        {"Shift-drag moves ten times finer", 0.5f,
         [](EditorBinding &t) {
             t.press(443 + 34 + 3, 90, kLButton | kShift);
             t.moveTo(443 + 34 + 3 + 68, 90, kLButton | kShift);
             t.release(443 + 34 + 3 + 68, 90, kLButton | kShift);
         },
         0.6f},
        {"Shift pressed during a drag does not make the handle jump", 0.0f,
         [](EditorBinding &t) {
             t.press(443 + 3, 90);
             t.moveTo(443 + 3 + 34, 90);
             t.moveTo(443 + 3 + 34, 90, kLButton | kShift);
             t.moveTo(443 + 3 + 34 + 34, 90, kLButton | kShift);
             t.release(443 + 3 + 34 + 34, 90, kLButton | kShift);
         },
         0.55f},
        {"dragging far beyond the right end stops at 1", 0.9f,
         [](EditorBinding &t) {
             t.press(443 + 61 + 3, 90);
             t.moveTo(733, 90);
             t.release(900, 90);
         },
         1.0f},
        {"dragging beyond the left end stops at 0", 0.1f,
         [](EditorBinding &t) {
             t.press(443 + 7 + 3, 90);
             t.moveTo(-200, 90);
             t.release(-200, 90);
         },
         0.0f},
        {"the wheel nudges by 1/100", 0.5f, [](EditorBinding &t) { t.wheel(450, 90, 1.0f); },
         0.51f},
        {"the wheel towards the user lowers", 0.5f,
         [](EditorBinding &t) { t.wheel(450, 90, -2.0f); }, 0.48f},
        {"the wheel stops at the ends", 0.995f, [](EditorBinding &t) { t.wheel(450, 90, 1.0f); },
         1.0f},
    };
    for (const auto &c : cases) {
        // Every case starts from its own value on a freshly opened editor, because each case ends
        // by closing it. A new editor is made only when none exists.
        effect->setParameter(paramIndex(Param::FilterFreq), c.start);
        if (editor == nullptr)
            makeEditor();
        open();
        editor->idle();
        gHost.take();
        c.gesture(*this);
        EXPECT_NEAR(effect->getParameter(paramIndex(Param::FilterFreq)), c.expected, 1e-5f)
            << c.what;
        EXPECT_NEAR(slider(paramIndex(Param::FilterFreq))->getValue(), c.expected, 1e-5f) << c.what;
        const std::vector<HostEvent> events = gHost.take();
        // Begin and end are expected even for the press that moves nothing.
        ASSERT_FALSE(events.empty()) << c.what;
        EXPECT_EQ(events.front(), begin(paramIndex(Param::FilterFreq))) << c.what;
        EXPECT_EQ(events.back(), end(paramIndex(Param::FilterFreq))) << c.what;
        // The automated value is checked only when the gesture changed the parameter.
        if (effect->getParameter(paramIndex(Param::FilterFreq)) != c.start) {
            EXPECT_EQ(events[events.size() - 2],
                      automate(paramIndex(Param::FilterFreq),
                               effect->getParameter(paramIndex(Param::FilterFreq))))
                << c.what;
        }
        editor->close();
    }
}

// The target menu's entries 0 to 7 are sent as entry / 7, so entry 3 sends 3/7. Each shown name is
// read against the menu background, bitmap 103.
TEST_F(EditorBinding, TargetMenuPicksSendSevenths) {
    open();
    const struct {
        int entry;
        float sent;
        const char *shown;
    } cases[] = {{7, 1.0f, "osc 3 pitch"}, {3, 3.0f / 7.0f, "osc 2 vol"}, {0, 0.0f, "off"}};
    for (const auto &c : cases) {
        gHost.take();
        pick(paramIndex(Param::Lfo1Target), c.entry);
        const std::vector<HostEvent> events = gHost.take();
        const std::vector<HostEvent> expected = {begin(paramIndex(Param::Lfo1Target)),
                                                 automate(paramIndex(Param::Lfo1Target), c.sent),
                                                 end(paramIndex(Param::Lfo1Target))};
        EXPECT_EQ(events, expected);
        EXPECT_EQ(effect->getParameter(paramIndex(Param::Lfo1Target)), c.sent);
        // The effect's change comes back through the mirror and must leave the pick in place.
        const RgbImage image = idleAndCapture();
        EXPECT_EQ(menu(paramIndex(Param::Lfo1Target))->getCurrent(), c.entry);
        EXPECT_TRUE(showsText(image, CRect(205, 185, 280, 199), 103, c.shown, true)) << c.shown;
    }
}

// Entries 0 to 10 send k / 10. Oscillator index 1 of the engine is OSC2.
TEST_F(EditorBinding, WaveMenuPicksSendTenthsAndTheEngineFollows) {
    open();
    for (int k = 0; k <= 10; ++k) {
        gHost.take();
        pick(paramIndex(Param::Osc2Wave), k);
        const std::vector<HostEvent> expected = {begin(paramIndex(Param::Osc2Wave)),
                                                 automate(paramIndex(Param::Osc2Wave), k / 10.0f),
                                                 end(paramIndex(Param::Osc2Wave))};
        EXPECT_EQ(gHost.take(), expected) << k;
        editor->idle();
        EXPECT_EQ(menu(paramIndex(Param::Osc2Wave))->getCurrent(), k);
        EXPECT_EQ(engineWave(*effect, 1), k);
    }
}

// Each list must fit inside the 734 × 328 panel, be tall enough for every entry, and keep the menu
// box's inner rows uncovered. The box is shrunk by one pixel at top and bottom, so a shared edge
// is allowed.
TEST_F(EditorBinding, MenuListOpensInsideThePanelAndClosesWithoutChoosing) {
    open();
    const RgbImage before = idleAndCapture();
    const CRect panel(0, 0, 734, 328);
    for (Param p : {Param::Osc1Wave, Param::Osc2Wave, Param::Osc3Wave, Param::Lfo1Target,
                    Param::Lfo2Target}) {
        const int parameter = paramIndex(p);
        COptionMenu *m = menu(parameter);
        const CRect box = m->getViewSize();
        click(box.left + 5, box.top + 5);
        ASSERT_TRUE(m->isListOpen());
        const CRect list = m->getListRect();
        EXPECT_EQ(list.intersection(panel), list) << parameter;
        EXPECT_GE(list.height(), m->getNbEntries() * COptionMenu::kEntryHeight);
        EXPECT_FALSE(list.intersects(CRect(box.left, box.top + 1, box.right, box.bottom - 1)))
            << "the list leaves the menu's box in view";
        const RgbImage shown = idleAndCapture();
        int drawn = 0;
        for (int y = list.top; y < list.bottom; ++y)
            for (int x = list.left; x < list.right; ++x)
                drawn += shown.at(x, y) != before.at(x, y);
        // More than half of the list's pixels must change from the closed panel.
        EXPECT_GT(drawn, list.width() * list.height() / 2) << "the list is drawn";
        // A click elsewhere closes it and reaches no control below.
        gHost.take();
        // Point (20, 320) lies near the bottom-left corner, clear of every listed control.
        click(20, 320);
        EXPECT_FALSE(m->isListOpen());
        EXPECT_TRUE(gHost.take().empty());
    }
    // Escape closes the list too.
    COptionMenu *m = menu(paramIndex(Param::Osc1Wave));
    // Point (90, 58) lies inside OSC1 Wave menu's box, at 81 to 156 and 51 to 65.
    click(90, 58);
    ASSERT_TRUE(m->isListOpen());
    EXPECT_TRUE(editor->getFrame()->onKeyDown(CVirtualKey::Escape));
    EXPECT_FALSE(m->isListOpen());
    EXPECT_TRUE(gHost.take().empty());
    // The panel under the lists is whole again.
    EXPECT_EQ(idleAndCapture().pixels, before.pixels);
}

// Value 0.3 is entry 3. A wheel turn of -1, towards the user, steps down the list to entry 4, and
// each +1 steps back up. Every step sends its own begin, automate, end triple. Point (330, 60)
// lies inside OSC3 Wave menu.
TEST_F(EditorBinding, WheelOverAClosedMenuStepsThroughTheEntries) {
    effect->setParameter(paramIndex(Param::Osc3Wave), 0.3f); // "sawtooth", entry 3
    open();
    gHost.take();
    wheel(330, 60, -1.0f);
    EXPECT_EQ(menu(paramIndex(Param::Osc3Wave))->getCurrent(), 4);
    wheel(330, 60, 1.0f);
    wheel(330, 60, 1.0f);
    EXPECT_EQ(menu(paramIndex(Param::Osc3Wave))->getCurrent(), 2);
    const std::vector<HostEvent> expected = {begin(paramIndex(Param::Osc3Wave)),
                                             automate(paramIndex(Param::Osc3Wave), 0.4f),
                                             end(paramIndex(Param::Osc3Wave)),
                                             begin(paramIndex(Param::Osc3Wave)),
                                             automate(paramIndex(Param::Osc3Wave), 0.3f),
                                             end(paramIndex(Param::Osc3Wave)),
                                             begin(paramIndex(Param::Osc3Wave)),
                                             automate(paramIndex(Param::Osc3Wave), 0.2f),
                                             end(paramIndex(Param::Osc3Wave))};
    EXPECT_EQ(gHost.take(), expected);
    // At the first entry a step further up changes nothing and tells the host nothing.
    effect->setParameter(paramIndex(Param::Osc3Wave), 0.0f);
    editor->idle();
    wheel(330, 60, 1.0f);
    EXPECT_EQ(menu(paramIndex(Param::Osc3Wave))->getCurrent(), 0);
    EXPECT_TRUE(gHost.take().empty());
}

// Values set through the effect reach the controls only at idle. Fine 0.75 shows +25. Wave 0.7 is
// entry 7. Target 0.5 lands on entry 3 of 0 to 7, and range 0.49 shows -1, so both land on the
// lower neighbouring step.
TEST_F(EditorBinding, HostChangesReachTheControlsAtTheNextIdleOnly) {
    open();
    editor->idle();
    effect->setParameter(paramIndex(Param::Osc1Fine), 0.75f);
    effect->setParameter(paramIndex(Param::Osc1Range), 0.49f);
    effect->setParameter(paramIndex(Param::Osc1Wave), 0.7f);
    effect->setParameter(paramIndex(Param::Lfo2Target), 0.5f);
    // Nothing moves before the window thread's idle.
    EXPECT_NE(slider(paramIndex(Param::Osc1Fine))->getValue(), 0.75f);
    EXPECT_NE(editor->getFineDisplay(0)->getValue(), 25.0f);
    editor->idle();
    EXPECT_EQ(slider(paramIndex(Param::Osc1Fine))->getValue(), 0.75f);
    EXPECT_EQ(editor->getFineDisplay(0)->getValue(), 25.0f);
    EXPECT_EQ(slider(paramIndex(Param::Osc1Range))->getValue(), 0.49f);
    EXPECT_EQ(editor->getRangeDisplay(0)->getValue(), -1.0f);
    EXPECT_EQ(menu(paramIndex(Param::Osc1Wave))->getCurrent(), 7);
    EXPECT_EQ(menu(paramIndex(Param::Lfo2Target))->getCurrent(), 3);
    const RgbImage image = capture();
    EXPECT_TRUE(showsText(image, CRect(131, 95, 156, 108), 106, "25", false));
    EXPECT_TRUE(showsText(image, CRect(131, 66, 156, 79), 106, "-1", false));
    EXPECT_TRUE(showsText(image, CRect(81, 51, 156, 65), 103, "square10", true));
    EXPECT_TRUE(gHost.take().empty()) << "host changes are not sent back to the host";
}

// Index 40 and -1 lie outside the parameters. Even with postUpdate forcing an update, no pixel of
// the panel changes.
TEST_F(EditorBinding, AnIndexOutsideTheParametersMovesNoControl) {
    open();
    editor->idle();
    const RgbImage before = capture();
    editor->setParameter(40, 0.3f);
    editor->setParameter(-1, 0.3f);
    effect->setParameter(40, 0.3f);
    editor->postUpdate();
    const RgbImage after = idleAndCapture();
    EXPECT_EQ(before.pixels, after.pixels);
}

// Before the first open there are no controls, so editor->setParameter has nothing to move. open
// reads the effect's current values: range 1.0 shows 12.
TEST_F(EditorBinding, ChangesBeforeTheFirstOpenReachNoControlAndShowAtOpen) {
    makeEditor();
    effect->setParameter(paramIndex(Param::Osc2Range), 1.0f);
    editor->setParameter(paramIndex(Param::Osc2Range),
                         0.0f); // the effect never does this while closed; nothing happens
    EXPECT_EQ(editor->getControl(paramIndex(Param::Osc2Range)), nullptr);
    open();
    EXPECT_EQ(slider(paramIndex(Param::Osc2Range))->getValue(), 1.0f);
    editor->idle();
    EXPECT_EQ(slider(paramIndex(Param::Osc2Range))->getValue(), 1.0f);
    EXPECT_EQ(editor->getRangeDisplay(1)->getValue(), 12.0f);
}

// After setProgram(5), Osc1 Range is compared with whatever the effect now reports, not with the
// 1.0 set before it. Osc3 Range is set after the program change, so 0.0 shows as -12.
TEST_F(EditorBinding, CloseFreesTheControlsAndStopsTheBinding) {
    open();
    ASSERT_TRUE(editor->isOpen());
    editor->close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->getControl(paramIndex(Param::Osc1Range)), nullptr);
    // Changes while closed go to the program only; the next open shows them.
    effect->setParameter(paramIndex(Param::Osc1Range), 1.0f);
    effect->setProgram(5);
    effect->setParameter(paramIndex(Param::Osc3Range), 0.0f);
    editor->idle();
    open();
    EXPECT_EQ(slider(paramIndex(Param::Osc1Range))->getValue(),
              effect->getParameter(paramIndex(Param::Osc1Range)));
    EXPECT_EQ(slider(paramIndex(Param::Osc3Range))->getValue(), 0.0f);
    EXPECT_EQ(editor->getRangeDisplay(2)->getValue(), -12.0f);
}

// Closing in mid-drag must still send end, so the host's edit bracket begun by the press is
// closed.
TEST_F(EditorBinding, ClosingDuringADragEndsTheEdit) {
    effect->setParameter(paramIndex(Param::FilterFreq), 0.0f);
    open();
    gHost.take();
    press(446, 90);
    moveTo(480, 90);
    editor->close();
    const std::vector<HostEvent> events = gHost.take();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), begin(paramIndex(Param::FilterFreq)));
    EXPECT_EQ(events.back(), end(paramIndex(Param::FilterFreq)));
}

// The hovered points fall on Filter Freq, OSC1 Fine Tune (81 to 156, 109 to 123) and Attack (564
// to 639, 152 to 166). Each text must change more than 40 pixels of the read-out window, 205 to
// 516 by 280 to 297.
TEST_F(EditorBinding, TheReadoutNamesTheSliderUnderThePointerWithItsValueAndUnit) {
    effect->setParameter(paramIndex(Param::FilterFreq), 1840.0f / 18000.0f);
    effect->setParameter(paramIndex(Param::Osc1Fine), 0.75f);
    effect->setParameter(paramIndex(Param::Attack), 0.5f);
    open();
    editor->idle();
    const RgbImage idle = capture();
    const struct {
        int x, y;
        const char *text;
    } cases[] = {
        {460, 90, "Filter Freq 1840 Hz"},
        {100, 115, "OSC1 Fine Tune +25 cents"},
        {600, 158, "Attack 250.0 ms"},
    };
    for (const auto &c : cases) {
        hover(c.x, c.y);
        EXPECT_STREQ(editor->getReadout()->getText(), c.text);
        const RgbImage image = idleAndCapture();
        int changed = 0;
        for (int y = 280; y < 298; ++y)
            for (int x = 205; x < 517; ++x)
                changed += image.at(x, y) != idle.at(x, y);
        EXPECT_GT(changed, 40) << c.text << " is drawn in the read-out window";
    }
    // Dragging keeps the read-out on the dragged slider and follows its value.
    press(600, 158);
    moveTo(700, 300);
    EXPECT_STREQ(editor->getReadout()->getText(), "Attack 1000.0 ms");
    release(700, 300);
    // Away from every slider it shows the program again.
    hover(20, 20);
    char name[64] = {};
    effect->getProgramName(name);
    EXPECT_NE(std::strstr(editor->getReadout()->getText(), name), nullptr);
    // A program the host renames shows its new name within a few idles.
    effect->setProgramName("Night Drive");
    // A renamed program is noticed only after kIdlesPerNameCheck idles, so that many are run.
    for (int i = 0; i < SynthEditor::kIdlesPerNameCheck; ++i)
        editor->idle();
    EXPECT_STREQ(editor->getReadout()->getText(), "000  Night Drive");
    // A host change of the slider under the pointer shows at idle.
    hover(460, 90);
    effect->setParameter(paramIndex(Param::FilterFreq), 1.0f);
    editor->idle();
    EXPECT_STREQ(editor->getReadout()->getText(), "Filter Freq 18000 Hz");
}

// The recording window logs each rectangle put on screen, as half-open edges. Shaper Amount's
// slider at 575, 278, sized 75 × 14, gives right 650 and bottom 292.
TEST_F(EditorBinding, OnlyTheChangedRectanglesAreShown) {
    makeEditor(createRecordingWindow);
    open();
    EXPECT_EQ(gWindowLog.opened, 1);
    ASSERT_FALSE(gWindowLog.puts.empty()) << "the panel is shown at once when it opens";
    gWindowLog.puts.clear();
    editor->idle();
    EXPECT_TRUE(gWindowLog.puts.empty()) << "nothing changed, nothing shown";
    effect->setParameter(paramIndex(Param::ShaperAmount), 0.9f);
    editor->idle();
    const std::vector<CRect> expected = {CRect(575, 278, 650, 292)};
    EXPECT_EQ(gWindowLog.puts, expected);
    gWindowLog.puts.clear();
    // A range change redraws its slider and its display, nothing between them.
    effect->setParameter(paramIndex(Param::Osc2Range), 0.0f);
    editor->idle();
    ASSERT_EQ(gWindowLog.puts.size(), 2u);
    std::vector<CRect> puts = gWindowLog.puts;
    // The two puts may come in either order, so they are sorted by top: the display at y 67 comes
    // before the slider at y 81.
    std::sort(puts.begin(), puts.end(),
              [](const CRect &a, const CRect &b) { return a.top < b.top; });
    EXPECT_EQ(puts[0], CRect(253, 67, 278, 80));
    EXPECT_EQ(puts[1], CRect(203, 81, 278, 95));
}

// Host calls go through the dispatcher in orders a host might use; the recording window counts
// opens and closes.
TEST_F(EditorBinding, OddHostCallOrders) {
    makeEditor(createRecordingWindow);
    // Idle and close without an open do nothing.
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(gWindowLog.opened, 0);
    EXPECT_EQ(gWindowLog.closed, 0);
    // Opening twice without a close: the first window goes.
    int parent1 = 0, parent2 = 0;
    // A second open without a close first closes the earlier window, then parents the new one on
    // parent2.
    EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, &parent1, 0.0f), 1);
    EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, &parent2, 0.0f), 1);
    EXPECT_EQ(gWindowLog.opened, 2);
    EXPECT_EQ(gWindowLog.closed, 1);
    EXPECT_EQ(gWindowLog.parent, &parent2);
    EXPECT_TRUE(editor->isOpen());
    // A window that cannot be made: open answers 0 and leaves no editor behind.
    gWindowLog.failOpen = true;
    // A failed window creation answers 0, closes the window that was open, and leaves the editor
    // closed. The following idle and parameter change must then do nothing harmful.
    EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, &parent1, 0.0f), 0);
    EXPECT_EQ(gWindowLog.closed, 2);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(editor->getFrame(), nullptr);
    effect->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    effect->setParameter(paramIndex(Param::Lfo1Freq), 0.5f);
    gWindowLog.failOpen = false;
    EXPECT_EQ(effect->dispatcher(effEditOpen, 0, 0, &parent1, 0.0f), 1);
    // The effect closed while its editor is open: the window goes first.
    effect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(gWindowLog.closed, 3);
}

// The loop sets parameters 0 to 32 three times and adds an out-of-range editor call each round.
// Neither these calls nor the two idles that redraw the moved controls may use the heap.
TEST_F(EditorBinding, ParameterChangesAndIdleAllocateNothing) {
    open();
    editor->idle();
    // Any thread may call setParameter, the audio thread's neighbours included: no heap there.
    armAllocationCounter();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 33; ++i)
            effect->setParameter(i, 0.1f * static_cast<float>(round) + 0.01f * i);
        editor->setParameter(40, 0.5f);
    }
    EXPECT_EQ(disarmAllocationCounter(), 0);
    // The window thread's idle moves the controls and redraws them without the heap either.
    armAllocationCounter();
    editor->idle();
    editor->idle();
    EXPECT_EQ(disarmAllocationCounter(), 0);
}
