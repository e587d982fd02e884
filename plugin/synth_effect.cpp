// The VST 2 shell: the host's opcodes mapped onto the instrument, and the plug-in's identity.
#include "plugin/synth_effect.h"

#include <cstring>

#include "instrument/parameter_table.h"
#include "instrument/preset_bank.h"
#include "plugin/plugin_directory.h"

namespace brumvex {

SynthEffect::SynthEffect(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
    isSynth();
    instrument.reset(new Instrument(bankPathIn(findPluginDirectory()), this));
    setNumInputs(0);
    setNumOutputs(2);
    canProcessReplacing();
    // Hosts keep the whole table, names and all, in their projects (getChunk, setChunk); those that
    // keep parameter values instead still can.
    programsAreChunks();
    setUniqueID(kUniqueID);
    setEditor(nullptr);
}

// The editor goes first: it may still ask the instrument for values while it closes.
SynthEffect::~SynthEffect() {
    setEditor(nullptr);
}

void SynthEffect::parameterChanged(int32_t index, float value) {
    if (editor != nullptr && editor->isOpen()) {
        editor->setParameter(index, value);
        editor->postUpdate();
    }
}

// Some hosts answer audioMasterUpdateDisplay on the thread that sends it, by calling back into
// the plug-in's editor: the instrument tells of program changes from idle, never from the audio
// thread.
void SynthEffect::programChanged() {
    updateDisplay();
}

bool SynthEffect::hostIdle() {
    return instrument->idle();
}

void SynthEffect::setParameter(int32_t index, float value) {
    instrument->setParameter(index, value);
}

float SynthEffect::getParameter(int32_t index) {
    return instrument->getParameter(index);
}

void SynthEffect::renderInto(float **outputs, int32_t sampleFrames, Instrument::Output output) {
    instrument->render(outputs[0], outputs[1], sampleFrames, output);
}

void SynthEffect::processReplacing(float **inputs, float **outputs, int32_t sampleFrames) {
    (void)inputs;
    renderInto(outputs, sampleFrames, Instrument::Output::Replace);
}

void SynthEffect::process(float **inputs, float **outputs, int32_t sampleFrames) {
    (void)inputs;
    renderInto(outputs, sampleFrames, Instrument::Output::Add);
}

int32_t SynthEffect::getProgram() {
    return instrument->getProgram();
}

void SynthEffect::setProgram(int32_t program) {
    instrument->setProgram(program);
}

void SynthEffect::setProgramName(const char *name) {
    instrument->setProgramName(name);
}

void SynthEffect::getProgramName(char *name) {
    instrument->getProgramName(instrument->getProgram(), name, kProgramNameBytes);
}

bool SynthEffect::getProgramNameIndexed(int32_t category, int32_t index, char *text) {
    (void)category;
    return instrument->getProgramName(index, text, kProgramNameBytes);
}

int32_t SynthEffect::getChunk(void **data, bool isPreset) {
    const void *chunk = nullptr;
    const size_t bytes = instrument->getState(isPreset, &chunk);
    *data = const_cast<void *>(chunk);
    return static_cast<int32_t>(bytes);
}

// The dispatcher passes only a chunk and a length above 0; the instrument checks the rest.
int32_t SynthEffect::setChunk(void *data, int32_t byteSize, bool isPreset) {
    return instrument->setState(data, static_cast<size_t>(byteSize), isPreset) ? 1 : 0;
}

void SynthEffect::getParameterName(int32_t index, char *text) {
    // An index outside the table leaves the host's buffer as it was.
    if (index < 0 || index >= kNumParams)
        return;
    instrument->getParameterName(index, text, kParamTextBytes);
}

void SynthEffect::getParameterLabel(int32_t index, char *label) {
    instrument->getParameterLabel(index, label, kParamTextBytes);
}

void SynthEffect::getParameterDisplay(int32_t index, char *text) {
    instrument->getParameterDisplay(index, text, kParamTextBytes);
}

bool SynthEffect::canParameterBeAutomated(int32_t index) {
    return index >= 0 && index < kNumParams && kParameterTable[index].automatable;
}

void SynthEffect::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    instrument->setSampleRate(rate);
}

void SynthEffect::requestMidiOnce() {
    if (midiRequestPending.exchange(false)) {
        wantEvents(1);
        // Idle calls from the host's loop, so that a program change from MIDI reaches the host
        // even while the editor is closed.
        needIdle();
    }
}

void SynthEffect::suspend() {
    requestMidiOnce();
    instrument->suspend();
}

void SynthEffect::resume() {
    requestMidiOnce();
}

int32_t SynthEffect::processEvents(VstEvents *events) {
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent *event = events->events[i];
        if (event == nullptr || event->type != kVstMidiType)
            continue;
        const VstMidiEvent *midi = reinterpret_cast<const VstMidiEvent *>(event);
        instrument->queueMidi(midi->deltaFrames, static_cast<unsigned char>(midi->midiData[0]),
                              static_cast<unsigned char>(midi->midiData[1]),
                              static_cast<unsigned char>(midi->midiData[2]));
    }
    return 1;
}

bool SynthEffect::getEffectName(char *name) {
    copyText(name, "Brumvax", kVstMaxEffectNameLen);
    return true;
}

bool SynthEffect::getVendorString(char *text) {
    copyText(text, "Quenfell Studios", kVstMaxVendorStrLen);
    return true;
}

bool SynthEffect::getProductString(char *text) {
    copyText(text, "QFL Brumvax VSTi", kVstMaxProductStrLen);
    return true;
}

int32_t SynthEffect::canDo(const char *text) {
    if (text == nullptr)
        return -1;
    static const char *const kCanDo[] = {"plugAsChannelInsert", "receiveVstEvents",
                                         "receiveVstMidiEvent"};
    for (const char *can : kCanDo) {
        if (std::strcmp(text, can) == 0)
            return 1;
    }
    return -1;
}

} // namespace brumvex
