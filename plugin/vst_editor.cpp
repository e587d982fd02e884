// The VST 2 binding of the editor: host window opcodes in, edits out as automation.
#include "plugin/vst_editor.h"

#include <algorithm>

#include "plugin/synth_effect.h"

namespace brumvex {

VstEditor::VstEditor(SynthEffect *effect, EditorWindowFactory windowFactory)
    : effect(effect), panel(*this, effect->getWaveNames(), effect->getWaveCount(), windowFactory) {
    rect.right = static_cast<int16_t>(panel.getWidth());
    rect.bottom = static_cast<int16_t>(panel.getHeight());
    effect->setEditor(this);
}

int VstEditor::preferredScale(void *parentWindow) const {
    if (const int forced = uiScaleOverride())
        return forced;
    return panel.screenScale(parentWindow);
}

bool VstEditor::getRect(ERect **out) {
    // Asked once before the window exists (hosts may ask at every idle): the screen's answer
    // holds until the next open asks again.
    if (!panel.isOpen() && reportedScale == 0)
        panel.setScale(preferredScale(nullptr));
    reportedScale = panel.getScale();
    rect.right = static_cast<int16_t>(panel.getWidth());
    rect.bottom = static_cast<int16_t>(panel.getHeight());
    *out = &rect;
    return true;
}

bool VstEditor::open(void *parentWindow) {
    // The parent's screen decides (on Windows each monitor has its own DPI); a host that sized
    // its frame for another scale is asked to resize it.
    panel.setScale(preferredScale(parentWindow));
    if (reportedScale != 0 && reportedScale != panel.getScale())
        effect->callHost(audioMasterSizeWindow, panel.getWidth(), panel.getHeight(), nullptr, 0.0f);
    reportedScale = panel.getScale();
    rect.right = static_cast<int16_t>(panel.getWidth());
    rect.bottom = static_cast<int16_t>(panel.getHeight());
    return panel.open(parentWindow);
}

float VstEditor::getParameter(int32_t index) {
    return effect->getParameter(index);
}

void VstEditor::getParameterName(int32_t index, char *text, size_t bytes) {
    effect->getInstrument().getParameterName(index, text, bytes);
}

void VstEditor::getParameterDisplay(int32_t index, char *text, size_t bytes) {
    effect->getInstrument().getParameterDisplay(index, text, bytes);
}

void VstEditor::getParameterLabel(int32_t index, char *text, size_t bytes) {
    effect->getInstrument().getParameterLabel(index, text, bytes);
}

void VstEditor::beginEdit(int32_t index) {
    effect->callHost(audioMasterBeginEdit, index, 0, nullptr, 0.0f);
}

void VstEditor::performEdit(int32_t index, float value) {
    effect->setParameterAutomated(index, value);
}

void VstEditor::endEdit(int32_t index) {
    effect->callHost(audioMasterEndEdit, index, 0, nullptr, 0.0f);
}

int32_t VstEditor::getProgram() {
    return effect->getProgram();
}

// As the host shows it: VST 2 program names are at most kVstMaxProgNameLen bytes.
void VstEditor::getProgramName(int32_t program, char *text, size_t bytes) {
    bytes = std::min(bytes, static_cast<size_t>(SynthEffect::kProgramNameBytes));
    if (!effect->getInstrument().getProgramName(program, text, bytes) && bytes > 0)
        text[0] = 0;
}

int32_t VstEditor::getProgramNameLimit() {
    return SynthEffect::kProgramNameBytes - 1;
}

namespace {

// A host's key as the panel's kit takes it; key None with character 0 for a key it has no use
// for.
CKeyEvent kitKey(int32_t character, intptr_t virtualKey, float modifiers) {
    CKeyEvent event;
    const int held = static_cast<int>(modifiers);
    if (held & kVstModifierShift)
        event.modifiers |= kShift;
    if (held & (kVstModifierControl | kVstModifierCommand))
        event.modifiers |= kControl;
    if (held & kVstModifierAlternate)
        event.modifiers |= kAlt;
    switch (virtualKey) {
    case 0:
        if (character >= 32 && character <= 126)
            event.character = static_cast<uint32_t>(character);
        break;
    case kVstKeySpace:
        event.character = ' ';
        break;
    case kVstKeyBack:
        event.key = CVirtualKey::Backspace;
        break;
    case kVstKeyDelete:
        event.key = CVirtualKey::Delete;
        break;
    case kVstKeyReturn:
    case kVstKeyEnter:
        event.key = CVirtualKey::Return;
        break;
    case kVstKeyEscape:
        event.key = CVirtualKey::Escape;
        break;
    case kVstKeyHome:
        event.key = CVirtualKey::Home;
        break;
    case kVstKeyEnd:
        event.key = CVirtualKey::End;
        break;
    case kVstKeyLeft:
        event.key = CVirtualKey::Left;
        break;
    case kVstKeyRight:
        event.key = CVirtualKey::Right;
        break;
    case kVstKeyUp:
        event.key = CVirtualKey::Up;
        break;
    case kVstKeyDown:
        event.key = CVirtualKey::Down;
        break;
    default:
        break;
    }
    return event;
}

} // namespace

bool VstEditor::onKeyDown(int32_t character, intptr_t virtualKey, float modifiers) {
    const CKeyEvent event = kitKey(character, virtualKey, modifiers);
    if (event.key == CVirtualKey::Character && event.character == 0)
        return false;
    const bool taken = panel.onKeyDown(event);
    takenKey = taken ? virtualKey : -1;
    return taken;
}

bool VstEditor::onKeyUp(int32_t character, intptr_t virtualKey, float modifiers) {
    (void)character;
    (void)modifiers;
    // The release belongs to whoever took the press.
    const bool taken = takenKey >= 0 && virtualKey == takenKey;
    takenKey = -1;
    return taken;
}

void VstEditor::selectProgram(int32_t program) {
    effect->setProgram(program);
    effect->updateDisplay();
}

void VstEditor::renameProgram(int32_t program, const char *name) {
    effect->getInstrument().setProgramName(program, name);
    effect->updateDisplay();
}

} // namespace brumvex
