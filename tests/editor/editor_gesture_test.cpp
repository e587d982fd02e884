// The panel's gestures as musicians make them, through the kit's mouse and key entry points: the
// program display (its list, its arrows, renaming in place) judged by the calls reaching a
// recording EditController; resetting, nudging and the wheel on the controls judged by what the
// real plug-in tells its host; the host's keys through effEditKeyDown.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/kit/arrow_button.h"
#include "editor/kit/double_click.h"
#include "editor/kit/frame.h"
#include "editor/kit/grid_list.h"
#include "editor/kit/horizontal_slider.h"
#include "editor/kit/option_menu.h"
#include "editor/kit/text_edit.h"
#include "editor/kit/text_label.h"
#include "editor_fixture.h"
#include "instrument/parameter_table.h"
#include "instrument/program_record.h"

using namespace brumvex;
using namespace editor_test;

namespace {

// Inside the read-out window, away from its edges.
constexpr CPoint kDisplay{300, 289};

// Integer division rounds down, so for even widths the point lies half a pixel left of and above
// the true centre.
CPoint middleOf(const CRect &r) {
    return CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// An EditController that keeps 128 programs of its own and writes down every call that changes
// something, in order.
class RecordingController : public EditController {
public:
    // Names each program "Program N" and starts every parameter at its table default. The gesture
    // cases build their expected names and read-out from these values.
    RecordingController() {
        for (int p = 0; p < kNumPrograms; ++p)
            names[p] = "Program " + std::to_string(p);
        for (int i = 0; i < kNumParams; ++i)
            values[i] = kParameterTable[i].normalisedDefault();
    }

    // Only the calls that change something are recorded, so a gesture expected to do nothing must
    // leave this empty.
    std::vector<std::string> calls;
    std::string names[kNumPrograms];
    float values[kNumParams] = {};
    int32_t program = 0;

    float getParameter(int32_t index) override { return values[index]; }
    void getParameterName(int32_t index, char *text, size_t bytes) override {
        std::snprintf(text, bytes, "%s", kParameterTable[index].name);
    }
    void getParameterDisplay(int32_t index, char *text, size_t bytes) override {
        std::snprintf(text, bytes, "%.3f", static_cast<double>(values[index]));
    }
    void getParameterLabel(int32_t, char *text, size_t bytes) override {
        std::snprintf(text, bytes, "%s", "");
    }
    void beginEdit(int32_t index) override { calls.push_back("begin " + std::to_string(index)); }
    void performEdit(int32_t index, float value) override {
        values[index] = value;
        calls.push_back("perform " + std::to_string(index));
    }
    void endEdit(int32_t index) override { calls.push_back("end " + std::to_string(index)); }
    int32_t getProgram() override { return program; }
    // An index outside 0 to kNumPrograms-1 gets an empty name.
    void getProgramName(int32_t p, char *text, size_t bytes) override {
        std::snprintf(text, bytes, "%s", p >= 0 && p < kNumPrograms ? names[p].c_str() : "");
    }
    // Sets the length limit of the rename field. It shows up as the field's getMaxBytes of 23 and
    // as the cut applied to long names.
    int32_t getProgramNameLimit() override { return 23; }
    void selectProgram(int32_t p) override {
        program = p;
        calls.push_back("select " + std::to_string(p));
    }
    // Records the new name after the program number, so "rename 3 Program Bass 9" means program 3
    // got the name "Program Bass 9".
    void renameProgram(int32_t p, const char *name) override {
        names[p] = name;
        calls.push_back("rename " + std::to_string(p) + " " + name);
    }
};

// Builds a key event that carries no character code, for the non-character keys.
CKeyEvent key(CVirtualKey k, int modifiers = 0) {
    return CKeyEvent{k, 0, modifiers};
}

// Drives a SynthEditor directly on the recording controller, with no plug-in and no host behind
// it, so the gesture tests see the editor's calls before anything turns them into host traffic.
class PanelHarness {
public:
    RecordingController controller;
    SynthEditor editor{controller, nullptr, 0, nullptr};

    CFrame &frame() { return *editor.getFrame(); }
    void open() {
        static int parent;
        ASSERT_TRUE(editor.open(&parent));
        // One idle after opening. The tests read the read-out right after open, so this idle has
        // to come before any of them look.
        editor.idle();
    }
    void press(CPoint p, int buttons = kLButton) { frame().onMouseDown(p, buttons); }
    void release(CPoint p) { frame().onMouseUp(p, kLButton); }
    void click(CPoint p, int buttons = kLButton) {
        press(p, buttons);
        release(p);
    }
    // The second click of a double-click as the window back-ends report it: the first click
    // comes as a click of its own.
    void doubleClick(CPoint p) {
        click(p);
        // Only the second press carries kDoubleClick. The first arrives as an ordinary click, and
        // the tests show it opens the program list.
        click(p, kLButton | kDoubleClick);
    }
    bool keyDown(const CKeyEvent &event) { return editor.onKeyDown(event); }
    void type(const char *text) {
        for (const char *c = text; *c; ++c)
            keyDown(CKeyEvent{CVirtualKey::Character, static_cast<uint32_t>(*c), 0});
    }
    // The middle of program index's cell in the open list.
    CPoint cell(int index) {
        CGridList *list = editor.getProgramList();
        // EXPECT rather than ASSERT, because the method returns a value. A missing list fails the
        // test and yields the point {0, 0}.
        EXPECT_NE(list, nullptr);
        return list ? middleOf(list->cellRect(index)) : CPoint{};
    }
};

} // namespace

// Checks the first and last programs. The number is always shown with three digits, so 0 reads
// "000" and 99 reads "099", followed by two spaces and the name.
TEST(ProgramDisplay, ShowsTheProgramNumberedAsTheHostNumbersIt) {
    const struct {
        int32_t program;
        const char *shown;
    } cases[] = {{0, "000  Program 0"}, {127, "127  Program 127"}};
    for (const auto &c : cases) {
        PanelHarness h;
        h.controller.program = c.program;
        h.open();
        EXPECT_STREQ(h.editor.getReadout()->getText(), c.shown);
        h.click(kDisplay);
        CGridList *list = h.editor.getProgramList();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->getNbEntries(), kNumPrograms);
        for (int p : {0, 99, 127}) {
            char label[8];
            std::snprintf(label, sizeof label, "%03d", p);
            EXPECT_STREQ(list->getLabel(p), label);
            EXPECT_EQ(list->getText(p), "Program " + std::to_string(p));
        }
        // Both the marked entry and the keyboard highlight start on the current program.
        EXPECT_EQ(list->getCurrent(), c.program) << "the current program is marked";
        EXPECT_EQ(list->getHighlighted(), c.program);
    }
}

// Each case gets a fresh harness at its starting program. The controller's calls must match
// exactly, in order, so an extra select or rename fails the case as surely as a missing one.
TEST(ProgramDisplay, Gestures) {
    const struct {
        const char *what;
        int32_t program; // the current program before the gesture
        void (*gesture)(PanelHarness &);
        std::vector<std::string> calls;
    } cases[] = {
        {"a click on an entry of the open list picks it",
         3,
         [](PanelHarness &h) {
             h.click(kDisplay);
             h.click(h.cell(37));
         },
         {"select 37"}},
        {"every program is one click away: the last",
         0,
         [](PanelHarness &h) {
             h.click(kDisplay);
             h.click(h.cell(127));
         },
         {"select 127"}},
        {"a press on one entry and the release on another picks the second",
         0,
         [](PanelHarness &h) {
             h.click(kDisplay);
             h.press(h.cell(5));
             h.frame().onMouseMoved(h.cell(21), kLButton);
             h.release(h.cell(21));
         },
         {"select 21"}},
        {"arrow keys move through the list, Return picks",
         10,
         [](PanelHarness &h) {
             h.click(kDisplay);
             h.keyDown(key(CVirtualKey::Down));
             h.keyDown(key(CVirtualKey::Down));
             // Trace from program 10: Down twice reaches 12, Right moves one column of sixteen to
             // 28, and Up ends on 27, which Return picks.
             h.keyDown(key(CVirtualKey::Right)); // a column: sixteen programs on
             h.keyDown(key(CVirtualKey::Up));
             h.keyDown(key(CVirtualKey::Return));
         },
         {"select 27"}},
        {"Escape closes the list without a pick",
         4,
         [](PanelHarness &h) {
             h.click(kDisplay);
             h.keyDown(key(CVirtualKey::Down));
             h.keyDown(key(CVirtualKey::Escape));
         },
         {}},
        {"a click outside the list closes it without a pick",
         4,
         [](PanelHarness &h) {
             h.click(kDisplay);
             // This point lies outside the list, so the click only closes it.
             h.click(CPoint{5, 320});
         },
         {}},
        {"the next arrow",
         5,
         [](PanelHarness &h) { h.click(middleOf(kNextProgramRect)); },
         {"select 6"}},
        {"the previous arrow",
         5,
         [](PanelHarness &h) { h.click(middleOf(kPreviousProgramRect)); },
         {"select 4"}},
        {"the previous arrow at the first program wraps to the last",
         0,
         [](PanelHarness &h) { h.click(middleOf(kPreviousProgramRect)); },
         {"select 127"}},
        {"the next arrow at the last program wraps to the first",
         127,
         [](PanelHarness &h) { h.click(middleOf(kNextProgramRect)); },
         {"select 0"}},
        {"an arrow pressed and released elsewhere does nothing",
         5,
         [](PanelHarness &h) {
             // The press starts on the arrow, but the release lands elsewhere, so the arrow must
             // not act.
             h.press(middleOf(kNextProgramRect));
             h.frame().onMouseMoved(CPoint{400, 200}, kLButton);
             h.release(CPoint{400, 200});
         },
         {}},
        {"a double-click renames: Backspace, typed keys, Return keeps",
         3,
         [](PanelHarness &h) {
             h.doubleClick(kDisplay);
             // Backspace removes the trailing "3" of "Program 3". Typing "Bass 9" then gives
             // "Program Bass 9".
             h.keyDown(key(CVirtualKey::Backspace));
             h.type("Bass 9");
             h.keyDown(key(CVirtualKey::Return));
         },
         {"rename 3 Program Bass 9"}},
        {"Escape drops the typed name",
         3,
         [](PanelHarness &h) {
             h.doubleClick(kDisplay);
             h.type("xyz");
             h.keyDown(key(CVirtualKey::Escape));
         },
         {}},
        {"a name is cut to the length VST 2 hosts keep",
         3,
         [](PanelHarness &h) {
             h.doubleClick(kDisplay);
             // "Program 3" uses 9 of the 23 characters, so only the first 14 typed letters,
             // "abcdefghijklmn", fit.
             h.type("abcdefghijklmnopqrstuvwxyz");
             h.keyDown(key(CVirtualKey::Return));
         },
         {"rename 3 Program 3abcdefghijklmn"}},
        {"an unchanged name is not sent",
         3,
         [](PanelHarness &h) {
             h.doubleClick(kDisplay);
             // Return with the name unchanged closes the field without a rename call.
             h.keyDown(key(CVirtualKey::Return));
         },
         {}},
        {"a click outside the field keeps the name",
         8,
         [](PanelHarness &h) {
             h.doubleClick(kDisplay);
             h.type("!");
             // A click away from the field commits the typed "!" rather than dropping it.
             h.click(CPoint{5, 5});
         },
         {"rename 8 Program 8!"}},
        {"Ctrl and Alt keys type nothing; arrows in the field nudge nothing",
         8,
         [](PanelHarness &h) {
             h.doubleClick(kDisplay);
             // Neither Ctrl+q nor Alt+q types anything, and Up changes no parameter, so only the
             // typed "?" reaches the name.
             h.keyDown(CKeyEvent{CVirtualKey::Character, 'q', kControl});
             h.keyDown(CKeyEvent{CVirtualKey::Character, 'q', kAlt});
             h.keyDown(key(CVirtualKey::Up));
             h.type("?");
             h.keyDown(key(CVirtualKey::Return));
         },
         {"rename 8 Program 8?"}},
    };
    for (const auto &c : cases) {
        PanelHarness h;
        h.controller.program = c.program;
        h.open();
        c.gesture(h);
        EXPECT_EQ(h.controller.calls, c.calls) << c.what;
        // Every gesture, whether it committed or was cancelled, must leave no modal list or field
        // on the frame.
        EXPECT_EQ(h.frame().getModalView(), nullptr) << c.what << ": nothing is left open";
        // The read-out follows the pick or the new name at once.
        char shown[64];
        // Rebuilds the expected read-out from the controller's state after the gesture, so it also
        // covers a new name and a wrapped program number.
        std::snprintf(shown, sizeof shown, "%03d  %s", h.controller.program,
                      h.controller.names[h.controller.program].c_str());
        EXPECT_STREQ(h.editor.getReadout()->getText(), shown) << c.what;
    }
}

TEST(ProgramDisplay, RenameFieldStartsWithTheNameAndClosesWithThePanel) {
    PanelHarness h;
    h.controller.program = 12;
    h.open();
    h.doubleClick(kDisplay);
    CTextEdit *field = h.editor.getNameEdit();
    ASSERT_NE(field, nullptr) << "the second click closes the list the first one opened";
    EXPECT_STREQ(field->getText(), "Program 12");
    EXPECT_EQ(field->getMaxBytes(), 23);
    h.type("x");
    // The host closes the editor while the name is being typed: nothing is renamed.
    h.editor.close();
    EXPECT_TRUE(h.controller.calls.empty());
    EXPECT_EQ(h.controller.names[12], "Program 12");
}

// Unlike PanelHarness, these tests run the real effect, so edits are judged by what reaches the
// host recorder.
class ControlGestures : public EditorFixture {};

// The pointer over the control at p, then the key with modifiers, which the panel takes.
template <CVirtualKey Key, int Modifiers = 0> void keyOverControl(ControlGestures &t, CPoint p) {
    t.hover(p.x, p.y);
    EXPECT_TRUE(t.editor->onKeyDown(key(Key, Modifiers)));
}

TEST_F(ControlGestures, ResetNudgeAndWheelReachTheHostBracketed) {
    // Filter Freq's slider: 443..518 x 83..97. Osc 3's wave menu: 321..396 x 53..67.
    constexpr int kSlider = 19;
    constexpr int kMenu = 30;
    const CPoint slider{480, 90};
    const CPoint menu{340, 60};
    const float sliderDefault = kParameterTable[kSlider].normalisedDefault();
    // The menu default is snapped to its entry and then turned back into that entry's value,
    // because a reset sends the entry's value, not the raw default.
    const float menuDefault = kParameterTable[kMenu].entryValue(static_cast<float>(
        kParameterTable[kMenu].choiceOf(kParameterTable[kMenu].normalisedDefault())));
    struct Case {
        const char *what;
        int parameter;
        float start;
        void (*gesture)(ControlGestures &, CPoint);
        CPoint where;
        // Any negative value means the gesture must send nothing and leave the parameter at its
        // start.
        float expected; // the value sent between the brackets, or -1 for no gesture at all
    };
    const Case cases[] = {
        {"a double-click resets a slider", kSlider, 0.9f,
         [](ControlGestures &t, CPoint p) { t.press(p.x, p.y, kLButton | kDoubleClick); }, slider,
         sliderDefault},
        {"a Ctrl+click resets a slider", kSlider, 0.1f,
         [](ControlGestures &t, CPoint p) {
             t.press(p.x, p.y, kLButton | kControl);
             t.release(p.x, p.y, kLButton | kControl);
         },
         slider, sliderDefault},
        {"a Ctrl+click resets a menu and leaves its list closed", kMenu, 0.9f,
         [](ControlGestures &t, CPoint p) {
             t.press(p.x, p.y, kLButton | kControl);
             t.release(p.x, p.y, kLButton | kControl);
         },
         menu, menuDefault},
        {"a double-click on a menu closes the list its first click opened and resets", kMenu, 0.9f,
         [](ControlGestures &t, CPoint p) {
             t.click(p.x, p.y);
             t.press(p.x, p.y, kLButton | kDoubleClick);
             t.release(p.x, p.y);
         },
         menu, menuDefault},
        {"a reset at the default already tells the host nothing", kSlider, sliderDefault,
         [](ControlGestures &t, CPoint p) { t.press(p.x, p.y, kLButton | kControl); }, slider,
         -1.0f},
        {"Up over a slider raises it by 1/100", kSlider, 0.5f, keyOverControl<CVirtualKey::Up>,
         slider, 0.51f},
        {"Shift+Up by 1/1000", kSlider, 0.5f, keyOverControl<CVirtualKey::Up, kShift>, slider,
         0.501f},
        {"Left lowers", kSlider, 0.5f, keyOverControl<CVirtualKey::Left>, slider, 0.49f},
        {"Shift+Down lowers finer", kSlider, 0.5f, keyOverControl<CVirtualKey::Down, kShift>,
         slider, 0.499f},
        {"Down over a menu picks the next entry", kMenu, 0.3f, keyOverControl<CVirtualKey::Down>,
         menu, 0.4f},
        {"keys with no control under the pointer go back to the host", kSlider, 0.5f,
         [](ControlGestures &t, CPoint p) {
             (void)p;
             t.hover(20, 20);
             EXPECT_FALSE(t.editor->onKeyDown(key(CVirtualKey::Up)));
         },
         slider, -1.0f},
        {"a typed character over a slider goes back to the host", kSlider, 0.5f,
         [](ControlGestures &t, CPoint p) {
             t.hover(p.x, p.y);
             EXPECT_FALSE(t.editor->onKeyDown(CKeyEvent{CVirtualKey::Character, ' ', 0}));
         },
         slider, -1.0f},
        {"the wheel keeps nudging", kSlider, 0.5f,
         [](ControlGestures &t, CPoint p) { t.wheel(p.x, p.y, 1.0f, kShift); }, slider, 0.501f},
    };
    for (const Case &c : cases) {
        // The start value is set before the editor opens, so the control shows it. The editor is
        // made once and then opened and closed for each case.
        effect->setParameter(c.parameter, c.start);
        if (editor == nullptr)
            makeEditor();
        open();
        editor->idle();
        // Drops anything that setting the value and opening sent, so only the gesture's own events
        // are compared.
        gHost.take();
        c.gesture(*this, c.where);
        const std::vector<HostEvent> events = gHost.take();
        if (c.expected < 0.0f) {
            EXPECT_TRUE(events.empty()) << c.what;
            EXPECT_EQ(effect->getParameter(c.parameter), c.start) << c.what;
        } else {
            // The automate entry takes whatever value the effect holds now, so this comparison
            // checks only order and bracketing. The NEAR check below tests the value itself.
            const std::vector<HostEvent> expected = {
                {audioMasterBeginEdit, c.parameter, 0.0f},
                {audioMasterAutomate, c.parameter, effect->getParameter(c.parameter)},
                {audioMasterEndEdit, c.parameter, 0.0f}};
            EXPECT_EQ(events, expected) << c.what;
            EXPECT_NEAR(effect->getParameter(c.parameter), c.expected, 1e-6f) << c.what;
        }
        EXPECT_EQ(editor->getFrame()->getModalView(), nullptr) << c.what;
        editor->close();
    }
}

TEST_F(ControlGestures, TheHostsKeysReachTheControlUnderThePointer) {
    // effEditKeyDown: index the character, value the virtual key (12 up, 14 down), opt the
    // modifiers (1 Shift); 1 when the plug-in used the key.
    effect->setParameter(paramIndex(Param::FilterFreq), 0.5f);
    open();
    editor->idle();
    gHost.take();
    hover(480, 90);
    // Up over the slider raises 0.5 to 0.51. The key-up also reports the key as used, but adds no
    // edit.
    EXPECT_EQ(effect->dispatcher(effEditKeyDown, 0, 12, nullptr, 0.0f), 1);
    EXPECT_EQ(effect->dispatcher(effEditKeyUp, 0, 12, nullptr, 0.0f), 1);
    EXPECT_NEAR(effect->getParameter(paramIndex(Param::FilterFreq)), 0.51f, 1e-6f);
    // Shift+Down lowers 0.51 by a thousandth to 0.509.
    EXPECT_EQ(effect->dispatcher(effEditKeyDown, 0, 14, nullptr, 1.0f), 1);
    EXPECT_NEAR(effect->getParameter(paramIndex(Param::FilterFreq)), 0.509f, 1e-6f);
    const std::vector<HostEvent> events = gHost.take();
    // Six events are two full brackets, one per nudge, each with its automate call in the middle.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(events[2].opcode, audioMasterEndEdit);
    EXPECT_EQ(events[3].opcode, audioMasterBeginEdit);
    EXPECT_EQ(events[5].opcode, audioMasterEndEdit);
    // A space (the host's transport key) and an arrow away from every control stay the host's.
    EXPECT_EQ(effect->dispatcher(effEditKeyDown, ' ', 7, nullptr, 0.0f), 0);
    EXPECT_EQ(effect->dispatcher(effEditKeyUp, ' ', 7, nullptr, 0.0f), 0);
    hover(20, 20);
    // With the pointer away from every control, the arrow goes back to the host and nothing is
    // sent.
    EXPECT_EQ(effect->dispatcher(effEditKeyDown, 0, 12, nullptr, 0.0f), 0);
    EXPECT_TRUE(gHost.take().empty());
}

TEST_F(ControlGestures, ProgramsPickedAndRenamedOnThePanelReachThePlugInAndTheHost) {
    open();
    editor->idle();
    // Drains the display-update count built up by opening, so the checks below see only what the
    // pick and the rename cause.
    gHost.takeUpdateDisplays();
    // Pick program 9 from the list: the plug-in's program changes, the host's display follows.
    click(kDisplay.x, kDisplay.y);
    CGridList *list = editor->getProgramList();
    ASSERT_NE(list, nullptr);
    const CPoint cell = middleOf(list->cellRect(9));
    click(cell.x, cell.y);
    EXPECT_EQ(effect->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 9);
    // At least one update is required, not exactly one.
    EXPECT_GE(gHost.takeUpdateDisplays(), 1);
    // Rename it with the host's keys: a double-click, then Backspaces, characters and Return.
    char before[kVstMaxProgNameLen] = {};
    effect->dispatcher(effGetProgramName, 0, 0, before, 0.0f);
    click(kDisplay.x, kDisplay.y);
    // The first click opens the list, and this double-click press closes it and opens the name
    // field, as in the rename gestures above.
    press(kDisplay.x, kDisplay.y, kLButton | kDoubleClick);
    release(kDisplay.x, kDisplay.y);
    ASSERT_NE(editor->getNameEdit(), nullptr);
    // One Backspace for each character of the old name empties the field before the new name is
    // typed.
    for (size_t i = 0; i < std::strlen(before); ++i)
        EXPECT_EQ(effect->dispatcher(effEditKeyDown, 0, 1, nullptr, 0.0f), 1);
    for (const char *c = "Night Bass"; *c; ++c) {
        const bool space = *c == ' ';
        // Characters go through the index argument. A space is sent together with a virtual key,
        // every other character with 0.
        EXPECT_EQ(effect->dispatcher(effEditKeyDown, *c, space ? 7 : 0, nullptr, 0.0f), 1);
    }
    EXPECT_EQ(effect->dispatcher(effEditKeyDown, 0, 4, nullptr, 0.0f), 1);
    char name[kVstMaxProgNameLen] = {};
    effect->dispatcher(effGetProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Night Bass");
    EXPECT_STREQ(effect->getProgramRecord(9).name, "Night Bass");
    EXPECT_GE(gHost.takeUpdateDisplays(), 1);
    // The arrows step from there.
    const CPoint next = middleOf(kNextProgramRect);
    click(next.x, next.y);
    EXPECT_EQ(effect->dispatcher(effGetProgram, 0, 0, nullptr, 0.0f), 10);
    // Picking and renaming programs send no parameter edits, so the recorder must hold no
    // automation or edit brackets.
    EXPECT_TRUE(gHost.take().empty()) << "programs are no parameter edits";
}

// The first press is always at {100, 100} with the left button, and the cases vary the second
// press. A gap of 400 still counts and 401 does not; an offset of 4 pixels on each axis counts and
// 5 does not; a different button never counts. Across the wrap-around, 0x40 minus 0xFFFFFF00 in
// unsigned arithmetic is 0x140, or 320, which is within the limit.
TEST(DoubleClickDetector, TwoPressesCloseInTimeAndPlace) {
    const struct {
        const char *what;
        CPoint second;
        int button;
        uint32_t firstTime, secondTime;
        bool isDouble;
    } cases[] = {
        {"same place, quickly", {100, 100}, kLButton, 1000, 1200, true},
        {"at the time limit", {100, 100}, kLButton, 1000, 1400, true},
        {"too slow", {100, 100}, kLButton, 1000, 1401, false},
        {"a few pixels of tremor", {104, 96}, kLButton, 1000, 1100, true},
        {"too far", {105, 100}, kLButton, 1000, 1100, false},
        {"another button", {100, 100}, kRButton, 1000, 1100, false},
        {"across the clock's wrap-around", {100, 100}, kLButton, 0xFFFFFF00u, 0x40u, true},
    };
    for (const auto &c : cases) {
        CDoubleClickDetector detector;
        EXPECT_FALSE(detector.press(CPoint{100, 100}, kLButton, c.firstTime)) << c.what;
        EXPECT_EQ(detector.press(c.second, c.button, c.secondTime), c.isDouble) << c.what;
    }
    // A third quick press starts afresh; a reset in between forgets the first.
    CDoubleClickDetector detector;
    detector.press(CPoint{1, 1}, kLButton, 10);
    EXPECT_TRUE(detector.press(CPoint{1, 1}, kLButton, 20));
    // A recognised double-click starts over, so the third quick press counts as a first press
    // again.
    EXPECT_FALSE(detector.press(CPoint{1, 1}, kLButton, 30));
    detector.reset();
    EXPECT_FALSE(detector.press(CPoint{1, 1}, kLButton, 40));
}
