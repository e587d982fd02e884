// The editor's panel, its controls and the binding between controls and parameters.
#include "editor/synth_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/kit/arrow_button.h"
#include "editor/kit/bitmap.h"
#include "editor/kit/frame.h"
#include "editor/kit/horizontal_slider.h"
#include "editor/kit/option_menu.h"
#include "editor/kit/param_display.h"
#include "editor/kit/text_label.h"
#include "instrument/parameter_table.h"
#include "instrument/program_record.h"

namespace brumvex {

namespace {

// Light text on the panel's dark read-out window.
constexpr CColor kReadoutColor{156, 226, 196, 0};
constexpr int kReadoutInset = 7;
// Host text buffers are small by the interface's promise; ours are roomy.
constexpr int kTextBytes = 64;
// The name field: a lighter pane of the read-out window, edged in its text colour.
constexpr CColor kNameEditFill{24, 54, 43, 0};
constexpr CColor kNameEditBorder{96, 160, 134, 0};
// Between the program's number and its name in the read-out. Programs are numbered as VST 2 hosts
// number them, from 0; the LV2 panel shows the same.
constexpr const char *kProgramGap = "  ";
// The tags of the program buttons, beside the parameters' 0..kNumParams-1.
constexpr long kPreviousProgramTag = -2;
constexpr long kNextProgramTag = -3;

// The read-out window: it shows the program when no slider is under the pointer, and takes the
// program gestures.
class ProgramDisplay : public CTextLabel {
public:
    ProgramDisplay(const CRect &size, SynthEditor &owner) : CTextLabel(size), owner(owner) {}

    bool onMouseDown(CPoint where, int buttons) override {
        (void)where;
        if (!(buttons & kLButton))
            return false;
        if (buttons & kDoubleClick) {
            owner.startRename();
            return false;
        }
        // The release lands here, outside the list, and keeps it open.
        owner.openProgramList();
        return true;
    }

private:
    SynthEditor &owner;
};

// The entry a menu shows for its parameter's stored value v.
float menuEntry(int parameter, float v) {
    return static_cast<float>(kParameterTable[parameter].choiceOf(v));
}

// What a display shows for the value v of the parameter it follows: whole semitones or cents.
float shown(int parameter, float v) {
    return kParameterTable[parameter].naturalValue(v);
}

} // namespace

void displayInteger(float value, char *text) {
    // Beyond this no display of the panel has room; NaN shows as 0.
    constexpr float kLimit = 1.0e9f;
    long n = 0;
    if (value > -kLimit && value < kLimit)
        n = static_cast<long>(value);
    std::snprintf(text, 16, "%ld", n);
}

int uiScaleOverride() {
    const char *value = std::getenv("BRUMVEX_UI_SCALE");
    if (value != nullptr && (std::strcmp(value, "1") == 0 || std::strcmp(value, "2") == 0))
        return value[0] - '0';
    return 0;
}

SynthEditor::SynthEditor(EditController &controller, const char *const *names, int count,
                         EditorWindowFactory windowFactory)
    : controller(controller), windowFactory(windowFactory), width(kPanelWidth),
      height(kPanelHeight), waveNames(names), waveCount(names == nullptr || count < 0 ? 0 : count) {
    // Hosts ask for the size before the window exists: the background's header alone gives it.
    if (!CBitmap::resourceSize(kBackgroundBitmap, width, height)) {
        width = kPanelWidth;
        height = kPanelHeight;
    }
}

int SynthEditor::screenScale(void *parentWindow) const {
    if (windowFactory == nullptr)
        return 1;
    // A window not yet open answers for its platform.
    const std::unique_ptr<EditorWindow> probe = windowFactory();
    return probe ? probe->screenScale(parentWindow) : 1;
}

SynthEditor::~SynthEditor() {
    close();
}

CHorizontalSlider *SynthEditor::addSlider(int x, int y, long tag) {
    CHorizontalSlider *slider = new CHorizontalSlider(
        CRect(x, y, x + kSliderWidth, y + kSliderHeight), this, tag, x,
        x + kSliderWidth - kHandleWidth, handleBitmap.get(), trackBitmap.get(), CPoint());
    slider->setValue(controller.getParameter(static_cast<int32_t>(tag)));
    frame->addView(slider);
    return slider;
}

bool SynthEditor::open(void *parentWindow) {
    // A host that opens twice without closing gets the new window; the first one goes.
    if (frame != nullptr || isOpen())
        close();
    updateFlag.store(true, std::memory_order_release);
    if (windowFactory != nullptr) {
        window = windowFactory();
        if (!window || !window->open(parentWindow, getWidth(), getHeight())) {
            window.reset();
            return false;
        }
    }

    background = std::make_unique<CBitmap>(kBackgroundBitmap, scale);
    menuBitmap = std::make_unique<CBitmap>(kMenuBitmap, scale);
    trackBitmap = std::make_unique<CBitmap>(kSliderTrackBitmap, scale);
    handleBitmap = std::make_unique<CBitmap>(kSliderHandleBitmap, scale);
    displayBitmap = std::make_unique<CBitmap>(kDisplayBitmap, scale);

    frame = new CFrame(CRect(0, 0, width, height), scale);
    frame->setBackground(background.get());
    menuWaveCount = std::min(waveCount, parameterInfo(Param::Osc1Wave).choiceCount());

    // Open before the values are read: a change from another thread from here on waits in the
    // mirror for the next idle, one made earlier is already in the stored values read below.
    mirror.clear();
    openFlag.store(true, std::memory_order_release);

    for (const ControlPlace &place : kEditorLayout) {
        const int tag = paramIndex(place.parameter);
        const ParameterInfo &row = kParameterTable[tag];
        const CRect menuRect(place.x, place.y, place.x + kMenuWidth, place.y + kMenuHeight);
        const CRect displayRect(place.x, place.y, place.x + kDisplayWidth,
                                place.y + kDisplayHeight);
        switch (place.kind) {
        case ControlKind::Menu: {
            COptionMenu *menu = new COptionMenu(menuRect, this, tag, menuBitmap.get(), nullptr,
                                                COptionMenu::kCheckStyle);
            // Every LFO target, or the waves the editor has names for.
            const int entries = row.scale == ParamScale::Wave ? menuWaveCount : row.choiceCount();
            for (int c = 0; c < entries; ++c) {
                const char *name = row.choiceName(c, waveNames);
                menu->addEntry(name != nullptr ? name : "");
            }
            menu->setValue(menuEntry(tag, controller.getParameter(tag)));
            menu->setDefaultValue(menuEntry(tag, row.normalisedDefault()));
            menu->setFontColor(kBlackCColor);
            frame->addView(menu);
            controls[tag] = menu;
            break;
        }
        case ControlKind::Slider:
            controls[tag] = addSlider(place.x, place.y, tag);
            controls[tag]->setDefaultValue(row.normalisedDefault());
            break;
        case ControlKind::Display: {
            CParamDisplay *display = new CParamDisplay(displayRect, displayBitmap.get());
            display->setStringConvert(displayInteger);
            display->setFontColor(kBlackCColor);
            display->setValue(shown(tag, controller.getParameter(tag)));
            frame->addView(display);
            displays[tag] = display;
            break;
        }
        }
    }

    readout = new ProgramDisplay(kReadoutRect, *this);
    readout->setFont(&kReadoutFont);
    readout->setFontColor(kReadoutColor);
    readout->setHoriAlign(CHoriTxtAlign::Left);
    readout->setTextInset(kReadoutInset);
    frame->addView(readout);
    previousButton = new CArrowButton(kPreviousProgramRect, this, kPreviousProgramTag,
                                      CArrowButton::Direction::Left);
    nextButton =
        new CArrowButton(kNextProgramRect, this, kNextProgramTag, CArrowButton::Direction::Right);
    frame->addView(previousButton);
    frame->addView(nextButton);
    hovering = -1;
    dragging = -1;
    refreshReadout();

    // The window shows the panel at once, not at the host's first idle.
    redrawAndShow();
    return true;
}

void SynthEditor::releaseControls() {
    for (CControl *&control : controls)
        control = nullptr;
    for (CParamDisplay *&display : displays)
        display = nullptr;
    readout = nullptr;
    shownProgram = -1;
    previousButton = nullptr;
    nextButton = nullptr;
    renaming = -1;
    hovering = -1;
    dragging = -1;
}

void SynthEditor::close() {
    // Cleared before anything is freed; from here on parameter changes stop at the flag, and one
    // that passed it only writes the mirror, which lives as long as the editor.
    openFlag.store(false, std::memory_order_release);
    if (frame)
        frame->cancelMouse(); // ends an edit under way while the controls still exist
    releaseControls();
    closeWindow();
    background.reset();
    menuBitmap.reset();
    trackBitmap.reset();
    handleBitmap.reset();
    displayBitmap.reset();
}

void SynthEditor::setParameter(int32_t index, float value) {
    if (!isOpen() || index < 0 || index >= kNumParams)
        return;
    mirror.write(index, value);
}

void SynthEditor::update() {
    uint64_t changed = mirror.take();
    if (frame == nullptr)
        return;
    for (int index = 0; changed != 0; ++index, changed >>= 1) {
        if (changed & 1)
            applyValue(index, mirror.value(index));
    }
    refreshReadout();
}

void SynthEditor::closeWindow() {
    if (frame) {
        frame->cancelMouse();
        delete frame;
        frame = nullptr;
    }
    if (window) {
        window->close();
        window.reset();
    }
}

void SynthEditor::idle() {
    if (frame == nullptr)
        return;
    if (++idleCount >= kIdlesPerNameCheck) {
        idleCount = 0;
        if (getReadoutParameter() < 0)
            refreshReadout();
    }
    if (window)
        window->pumpEvents(*frame);
    // A plain load first: most idle calls find nothing to do and skip the locked exchange.
    if (updateFlag.load(std::memory_order_relaxed) &&
        updateFlag.exchange(false, std::memory_order_acquire))
        update();
    redrawAndShow();
}

void SynthEditor::redrawAndShow() {
    if (frame == nullptr)
        return;
    frame->idle();
    const std::vector<CRect> &rects = frame->getUpdatedRects();
    if (rects.empty())
        return;
    if (window)
        window->put(*frame, rects.data(), static_cast<int>(rects.size()));
    frame->clearUpdatedRects();
}

void SynthEditor::applyValue(int index, float value) {
    CControl *control = controls[index];
    if (control == nullptr)
        return;
    if (CParamDisplay *display = displays[index])
        display->setValue(shown(index, value));
    if (kParameterTable[index].choiceCount() > 0) {
        // Menus show the value stored in the program, which the instrument has just set.
        control->setValue(menuEntry(index, controller.getParameter(index)));
    } else {
        control->setValue(value);
    }
}

void SynthEditor::valueChanged(CDrawContext *context, CControl *control) {
    const long tag = control->getTag();
    if (tag == kPreviousProgramTag || tag == kNextProgramTag) {
        stepProgram(tag == kNextProgramTag ? 1 : -1);
        return;
    }
    if (tag < 0 || tag >= kNumParams)
        return;
    const int index = static_cast<int>(tag);
    const ParameterInfo &row = kParameterTable[index];
    float v = control->getValue();
    CParamDisplay *display = displays[index];
    if (row.choiceCount() > 0)
        v = row.entryValue(v); // a menu's value is its entry
    else if (display != nullptr)
        display->setValue(shown(index, v));
    control->update(context);
    if (display != nullptr)
        display->update(context);
    controller.performEdit(static_cast<int32_t>(tag), v);
    if (tag == getReadoutParameter())
        refreshReadout();
}

void SynthEditor::controlBeginEdit(CControl *control) {
    const long tag = control->getTag();
    if (tag >= 0 && tag < kNumParams)
        controller.beginEdit(static_cast<int32_t>(tag));
    if (dynamic_cast<CHorizontalSlider *>(control) == nullptr)
        return;
    dragging = static_cast<int>(control->getTag());
    refreshReadout();
}

void SynthEditor::controlEndEdit(CControl *control) {
    const long tag = control->getTag();
    if (dragging == static_cast<int>(tag)) {
        dragging = -1;
        refreshReadout();
    }
    if (tag >= 0 && tag < kNumParams)
        controller.endEdit(static_cast<int32_t>(tag));
}

void SynthEditor::controlEntered(CControl *control) {
    if (dynamic_cast<CHorizontalSlider *>(control) == nullptr)
        return;
    hovering = static_cast<int>(control->getTag());
    refreshReadout();
}

void SynthEditor::controlExited(CControl *control) {
    if (hovering != static_cast<int>(control->getTag()))
        return;
    hovering = -1;
    refreshReadout();
}

void SynthEditor::refreshReadout() {
    if (readout == nullptr)
        return;
    char text[3 * kTextBytes + 8];
    const int parameter = getReadoutParameter();
    if (parameter >= 0) {
        // Name, display text and unit from the one parameter table.
        char name[kTextBytes] = {};
        char display[kTextBytes] = {};
        char label[kTextBytes] = {};
        controller.getParameterName(parameter, name, sizeof name);
        controller.getParameterDisplay(parameter, display, sizeof display);
        controller.getParameterLabel(parameter, label, sizeof label);
        std::snprintf(text, sizeof text, label[0] ? "%s %s %s" : "%s %s", name, display, label);
        shownProgram = -1;
    } else {
        char name[sizeof shownName] = {};
        const int32_t program = controller.getProgram();
        controller.getProgramName(program, name, sizeof name);
        if (program == shownProgram && std::strcmp(name, shownName) == 0)
            return;
        shownProgram = program;
        std::memcpy(shownName, name, sizeof shownName);
        std::snprintf(text, sizeof text, "%03d%s%s", program, kProgramGap, name);
    }
    readout->setText(text);
}

bool SynthEditor::onKeyDown(const CKeyEvent &event) {
    if (frame == nullptr)
        return false;
    const bool taken = frame->onKeyDown(event);
    // The host's key comes between idles: what it changed shows now.
    if (taken)
        redrawAndShow();
    return taken;
}

void SynthEditor::openProgramList() {
    if (frame == nullptr)
        return;
    CGridList *list = new CGridList(kProgramListRect, kProgramListColumns, kProgramListRows, this);
    for (int32_t program = 0; program < kNumPrograms; ++program) {
        char number[16];
        char name[kTextBytes] = {};
        std::snprintf(number, sizeof number, "%03d", program);
        controller.getProgramName(program, name, sizeof name);
        list->addEntry(number, name);
    }
    list->setCurrent(controller.getProgram());
    list->setTitle("Programs");
    frame->setModalView(list);
}

CRect SynthEditor::nameEditRect() {
    // The name starts after the number and the gap, in the read-out's font.
    char number[8];
    std::snprintf(number, sizeof number, "%03d%s", 0, kProgramGap);
    const int nameLeft = kReadoutRect.left + kReadoutInset + kReadoutFont.textWidth(number);
    return CRect(nameLeft - CTextEdit::kTextInset, kReadoutRect.top + 1, kReadoutRect.right - 3,
                 kReadoutRect.bottom - 1);
}

void SynthEditor::startRename() {
    if (frame == nullptr)
        return;
    renaming = controller.getProgram();
    char name[kTextBytes] = {};
    controller.getProgramName(renaming, name, sizeof name);
    CTextEdit *edit = new CTextEdit(nameEditRect(), name, controller.getProgramNameLimit(), this);
    edit->setFont(&kReadoutFont);
    edit->setColors(kNameEditFill, kNameEditBorder, kReadoutColor);
    frame->setModalView(edit);
    // The read-out under the field shows the program, whatever the pointer was over.
    hovering = -1;
    refreshReadout();
}

void SynthEditor::stepProgram(int by) {
    const int32_t program =
        ((controller.getProgram() + by) % kNumPrograms + kNumPrograms) % kNumPrograms;
    controller.selectProgram(program);
    refreshReadout();
}

void SynthEditor::programNamesChanged() {
    CGridList *list = getProgramList();
    if (list == nullptr)
        return;
    for (int32_t program = 0; program < list->getNbEntries(); ++program) {
        char name[kTextBytes] = {};
        controller.getProgramName(program, name, sizeof name);
        if (std::strcmp(name, list->getText(program)) != 0)
            list->setText(program, name);
    }
}

CGridList *SynthEditor::getProgramList() const {
    return frame ? dynamic_cast<CGridList *>(frame->getModalView()) : nullptr;
}

CTextEdit *SynthEditor::getNameEdit() const {
    return frame ? dynamic_cast<CTextEdit *>(frame->getModalView()) : nullptr;
}

void SynthEditor::gridListChosen(CGridList *list, int index) {
    (void)list;
    controller.selectProgram(index);
    refreshReadout();
}

void SynthEditor::textEditEnded(CTextEdit *edit, const char *text, bool keep) {
    (void)edit;
    const int32_t program = renaming;
    renaming = -1;
    if (keep && program >= 0) {
        char old[kTextBytes] = {};
        controller.getProgramName(program, old, sizeof old);
        if (std::strcmp(old, text) != 0)
            controller.renameProgram(program, text);
    }
    refreshReadout();
}

CControl *SynthEditor::getControl(int parameter) const {
    return parameter >= 0 && parameter < kNumParams ? controls[parameter] : nullptr;
}

CParamDisplay *SynthEditor::getRangeDisplay(int oscillator) const {
    if (oscillator < 0 || oscillator >= kOscillatorCount)
        return nullptr;
    return displays[paramIndex(kOscillatorParams[oscillator].range)];
}

CParamDisplay *SynthEditor::getFineDisplay(int oscillator) const {
    if (oscillator < 0 || oscillator >= kOscillatorCount)
        return nullptr;
    return displays[paramIndex(kOscillatorParams[oscillator].fine)];
}

} // namespace brumvex
