// The editor's panel, its controls and the binding between controls and parameters.
#include "editor/synth_editor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/kit/bitmap.h"
#include "editor/kit/frame.h"
#include "editor/kit/horizontal_slider.h"
#include "editor/kit/option_menu.h"
#include "editor/kit/param_display.h"
#include "editor/kit/text_label.h"
#include "engine/lfo_target.h"
#include "engine/math.h"
#include "instrument/parameter_table.h"

namespace brumvex {

namespace {

// Light text on the panel's dark read-out window.
constexpr CColor kReadoutColor{156, 226, 196, 0};
constexpr int kReadoutInset = 7;
// Host text buffers are small by the interface's promise; ours are roomy.
constexpr int kTextBytes = 64;

// Each lerp result is stored as a float before the floor: 10 × 0.7f must give 7.
float floorOfLerp(float lo, float hi, float t) {
    const float x = lerp(lo, hi, t);
    return std::floor(x);
}

// What a target menu or a read-out shows for the parameter's value v: its own row's natural
// value, the target code, whole semitones or cents.
float shown(int parameter, float v) {
    return kParameterTable[parameter].naturalValue(v);
}

constexpr float kLastTarget = static_cast<float>(kLfoTargetCount - 1);

} // namespace

void displayInteger(float value, char *text) {
    // Beyond this no display of the panel has room; NaN shows as 0.
    constexpr float kLimit = 1.0e9f;
    long n = 0;
    if (value > -kLimit && value < kLimit)
        n = static_cast<long>(value);
    std::snprintf(text, 16, "%ld", n);
}

SynthEditor::SynthEditor(EditController &controller, const char *const *names, int count,
                         EditorWindowFactory windowFactory)
    : controller(controller), windowFactory(windowFactory), width(kPanelWidth),
      height(kPanelHeight) {
    waveCount = names == nullptr || count < 0 ? 0 : (count < kMaxWaves ? count : kMaxWaves);
    for (int i = 0; i < waveCount; ++i)
        waveNames[i] = names[i] ? names[i] : "";
    // Hosts ask for the size before the window exists: the background's header alone gives it.
    if (!CBitmap::resourceSize(kBackgroundBitmap, width, height)) {
        width = kPanelWidth;
        height = kPanelHeight;
    }
}

SynthEditor::~SynthEditor() {
    close();
}

int SynthEditor::oscillatorOfRange(int parameter) {
    switch (parameter) {
    case paramIndex(Param::Osc1Range):
        return 0;
    case paramIndex(Param::Osc2Range):
        return 1;
    case paramIndex(Param::Osc3Range):
        return 2;
    default:
        return -1;
    }
}

int SynthEditor::oscillatorOfFine(int parameter) {
    switch (parameter) {
    case paramIndex(Param::Osc1Fine):
        return 0;
    case paramIndex(Param::Osc2Fine):
        return 1;
    case paramIndex(Param::Osc3Fine):
        return 2;
    default:
        return -1;
    }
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
        if (!window || !window->open(parentWindow, width, height)) {
            window.reset();
            return false;
        }
    }

    background = std::make_unique<CBitmap>(kBackgroundBitmap);
    menuBitmap = std::make_unique<CBitmap>(kMenuBitmap);
    trackBitmap = std::make_unique<CBitmap>(kSliderTrackBitmap);
    handleBitmap = std::make_unique<CBitmap>(kSliderHandleBitmap);
    displayBitmap = std::make_unique<CBitmap>(kDisplayBitmap);

    frame = new CFrame(CRect(0, 0, width, height));
    frame->setBackground(background.get());
    menuWaveCount = waveCount;

    // Open before the values are read: a change from another thread from here on waits in the
    // mirror for the next idle, one made earlier is already in the stored values read below.
    mirror.clear();
    openFlag.store(true, std::memory_order_release);

    for (const ControlPlace &place : kEditorLayout) {
        const int tag = place.parameter;
        const CRect menuRect(place.x, place.y, place.x + kMenuWidth, place.y + kMenuHeight);
        const CRect displayRect(place.x, place.y, place.x + kDisplayWidth,
                                place.y + kDisplayHeight);
        switch (place.kind) {
        case ControlKind::WaveMenu: {
            COptionMenu *menu = new COptionMenu(menuRect, this, tag, menuBitmap.get(), nullptr,
                                                COptionMenu::kCheckStyle);
            for (int i = 0; i < menuWaveCount; ++i)
                menu->addEntry(waveNames[i]);
            menu->setValue(floorOfLerp(0.0f, static_cast<float>(menuWaveCount - 1),
                                       controller.getParameter(tag)));
            menu->setFontColor(kBlackCColor);
            frame->addView(menu);
            controls[tag] = menu;
            break;
        }
        case ControlKind::TargetMenu: {
            COptionMenu *menu = new COptionMenu(menuRect, this, tag, menuBitmap.get(), nullptr,
                                                COptionMenu::kCheckStyle);
            for (const char *name : kLfoTargetNames)
                menu->addEntry(name);
            menu->setFontColor(kBlackCColor);
            menu->setValue(shown(tag, controller.getParameter(tag)));
            frame->addView(menu);
            controls[tag] = menu;
            break;
        }
        case ControlKind::Slider:
            controls[tag] = addSlider(place.x, place.y, tag);
            break;
        case ControlKind::RangeDisplay:
        case ControlKind::FineDisplay: {
            const bool range = place.kind == ControlKind::RangeDisplay;
            CParamDisplay *display = new CParamDisplay(displayRect, displayBitmap.get());
            display->setStringConvert(displayInteger);
            display->setFontColor(kBlackCColor);
            display->setValue(shown(tag, controller.getParameter(tag)));
            frame->addView(display);
            if (range)
                rangeDisplays[oscillatorOfRange(tag)] = display;
            else
                fineDisplays[oscillatorOfFine(tag)] = display;
            break;
        }
        }
    }

    readout = new CTextLabel(kReadoutRect);
    readout->setFont(&kReadoutFont);
    readout->setFontColor(kReadoutColor);
    readout->setHoriAlign(CHoriTxtAlign::Left);
    readout->setTextInset(kReadoutInset);
    frame->addView(readout);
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
    for (int i = 0; i < 3; ++i) {
        rangeDisplays[i] = nullptr;
        fineDisplays[i] = nullptr;
    }
    readout = nullptr;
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
    if (!isOpen() || index < 0 || index >= kEditorParams)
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
    if (const int osc = oscillatorOfRange(index); osc >= 0)
        rangeDisplays[osc]->setValue(shown(index, value));
    if (const int osc = oscillatorOfFine(index); osc >= 0)
        fineDisplays[osc]->setValue(shown(index, value));
    switch (index) {
    case paramIndex(Param::Lfo1Target):
    case paramIndex(Param::Lfo2Target):
        // Menus show the value stored in the program, which the instrument has just set.
        control->setValue(shown(index, controller.getParameter(index)));
        break;
    case paramIndex(Param::Osc1Wave):
    case paramIndex(Param::Osc2Wave):
    case paramIndex(Param::Osc3Wave):
        control->setValue(floorOfLerp(0.0f, static_cast<float>(menuWaveCount - 1),
                                      controller.getParameter(index)));
        break;
    default:
        control->setValue(value);
        break;
    }
}

void SynthEditor::valueChanged(CDrawContext *context, CControl *control) {
    const long tag = control->getTag();
    if (tag < 0 || tag >= kEditorParams)
        return;
    float v = control->getValue();
    switch (tag) {
    case paramIndex(Param::Lfo1Target):
    case paramIndex(Param::Lfo2Target):
        v = inverseLerp(0.0f, kLastTarget, v);
        break;
    case paramIndex(Param::Osc1Wave):
    case paramIndex(Param::Osc2Wave):
    case paramIndex(Param::Osc3Wave):
        v = menuWaveCount > 1 ? inverseLerp(0.0f, static_cast<float>(menuWaveCount - 1), v) : 0.0f;
        break;
    default:
        if (const int osc = oscillatorOfRange(static_cast<int>(tag)); osc >= 0)
            rangeDisplays[osc]->setValue(shown(static_cast<int>(tag), v));
        if (const int osc = oscillatorOfFine(static_cast<int>(tag)); osc >= 0)
            fineDisplays[osc]->setValue(shown(static_cast<int>(tag), v));
        break;
    }
    control->update(context);
    if (const int osc = oscillatorOfRange(static_cast<int>(tag)); osc >= 0)
        rangeDisplays[osc]->update(context);
    if (const int osc = oscillatorOfFine(static_cast<int>(tag)); osc >= 0)
        fineDisplays[osc]->update(context);
    controller.performEdit(static_cast<int32_t>(tag), v);
    if (tag == getReadoutParameter())
        refreshReadout();
}

void SynthEditor::controlBeginEdit(CControl *control) {
    const long tag = control->getTag();
    if (tag >= 0 && tag < kEditorParams)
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
    if (tag >= 0 && tag < kEditorParams)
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
    } else {
        char name[kTextBytes] = {};
        const int32_t program = controller.getProgram();
        controller.getProgramName(program, name, sizeof name);
        std::snprintf(text, sizeof text, "%03d  %s", program + 1, name);
    }
    readout->setText(text);
}

CControl *SynthEditor::getControl(int parameter) const {
    return parameter >= 0 && parameter < kEditorParams ? controls[parameter] : nullptr;
}

CParamDisplay *SynthEditor::getRangeDisplay(int oscillator) const {
    return oscillator >= 0 && oscillator < 3 ? rangeDisplays[oscillator] : nullptr;
}

CParamDisplay *SynthEditor::getFineDisplay(int oscillator) const {
    return oscillator >= 0 && oscillator < 3 ? fineDisplays[oscillator] : nullptr;
}

} // namespace brumvex
