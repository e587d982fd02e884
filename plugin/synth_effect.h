// The plug-in object a VST 2 host sees: maps the host's opcodes onto the instrument, answers
// with the plug-in's identity, and passes the instrument's news to the host and the editor.
#ifndef BRUMVEX_PLUGIN_SYNTH_EFFECT_H
#define BRUMVEX_PLUGIN_SYNTH_EFFECT_H

#include <atomic>
#include <cstdint>
#include <string>

#include "instrument/instrument.h"
#include "plugin/vst/audio_effect_x.h"

namespace brumvex {

// Threads: as the instrument's (instrument/instrument.h); the host interface adds nothing of its
// own but the one MIDI request, made once from whichever thread first suspends or resumes.
class SynthEffect : public AudioEffectX, private InstrumentHost {
public:
    static constexpr int32_t kUniqueID = vstFourCC('w', 'm', 'x', 'q');
    static constexpr int kProgramNameBytes = kVstMaxProgNameLen;

    explicit SynthEffect(audioMasterCallback audioMaster);
    ~SynthEffect() override;

    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void process(float **inputs, float **outputs, int32_t sampleFrames) override;
    void processReplacing(float **inputs, float **outputs, int32_t sampleFrames) override;
    int32_t getProgram() override;
    void setProgram(int32_t program) override;
    void setProgramName(const char *name) override;
    void getProgramName(char *name) override;
    void getParameterLabel(int32_t index, char *label) override;
    void getParameterDisplay(int32_t index, char *text) override;
    void getParameterName(int32_t index, char *text) override;
    void setSampleRate(float rate) override;
    void suspend() override;
    void resume() override;
    bool hostIdle() override;
    int32_t processEvents(VstEvents *events) override;
    bool canParameterBeAutomated(int32_t index) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char *text) override;
    int32_t getChunk(void **data, bool isPreset) override;
    int32_t setChunk(void *data, int32_t byteSize, bool isPreset) override;
    bool getEffectName(char *name) override;
    bool getVendorString(char *text) override;
    bool getProductString(char *text) override;
    int32_t canDo(const char *text) override;

    Instrument &getInstrument() { return *instrument; }
    const std::string &getBankPath() const { return instrument->getBankPath(); }
    // Tests read the stored record; the name may change meanwhile when other threads write it.
    const ProgramRecord &getProgramRecord(int index) const {
        return instrument->getProgramRecord(index);
    }
    // For the audio thread and for tests.
    SynthEngine &getEngine() { return instrument->getEngine(); }
    // The names of the engine's waveforms in bank order, for the editor's menus.
    const char *const *getWaveNames() const { return instrument->getWaveNames(); }
    int getWaveCount() const { return instrument->getWaveCount(); }

private:
    void parameterChanged(int32_t index, float value) override;
    void programChanged() override;
    void requestMidiOnce();
    // The processing entry points' common path; outputs have been checked.
    void renderInto(float **outputs, int32_t sampleFrames, Instrument::Output output);

    std::unique_ptr<Instrument> instrument;
    std::atomic<bool> midiRequestPending{true};
};

} // namespace brumvex

#endif
