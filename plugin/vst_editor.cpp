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

bool VstEditor::getRect(ERect **out) {
    *out = &rect;
    return true;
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

void VstEditor::selectProgram(int32_t program) {
    effect->setProgram(program);
    effect->updateDisplay();
}

void VstEditor::renameProgram(int32_t program, const char *name) {
    effect->getInstrument().setProgramName(program, name);
    effect->updateDisplay();
}

} // namespace brumvex
