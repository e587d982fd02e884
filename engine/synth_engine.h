// The synthesizer's monophonic voice: wavetable bank, event queue, DSP units and render loop.
#pragma once

#include <atomic>

#include "engine/chorus.h"
#include "engine/envelope.h"
#include "engine/lfo.h"
#include "engine/lfo_target.h"
#include "engine/midi_event_queue.h"
#include "engine/resonant_filter.h"
#include "engine/wave_oscillator.h"
#include "engine/wave_shaper.h"
#include "wavebank/builtin_waves.h"

enum class EnvelopeId { Amp, Filter };

// Large (the chorus lines and shaper curves live inside): create it on the heap.
// Settings may be written from any thread while render runs; each is a single 32-bit store that
// render picks up at the start of its next run (at most kRunLength samples, cut at every event).
// The event queue belongs to the audio thread: queue events between render calls.
class SynthEngine {
public:
    static constexpr int kMaxWaves = 32;
    static constexpr int kSampleRate = 44100;
    static constexpr int kCutoffInterval = 25;

    // Chorus range 1 gives the two lines these base delays.
    static constexpr float kChorusDelayAMs = 51.67f;
    static constexpr float kChorusDelayBMs = 46.23f;
    // Line B's sweep runs at this fraction of line A's rate, so the two never lock.
    static constexpr float kChorusRateRatioB = 0.87f;
    // FM amount 1 is a depth of 1 / kFmAmountDivisor cycles per sample per unit of oscillator 2.
    static constexpr float kFmAmountDivisor = 20.0f;
    // Shaper amount 1 is the steepest curve, amount 25 of the shaper.
    static constexpr float kShaperAmountScale = 25.0f;

    // The plug-in appends between render calls; render alone takes events off.
    MidiEventQueue eventQueue;

    // Builds the bank and every unit at 44100 Hz.
    SynthEngine();
    SynthEngine(const SynthEngine &) = delete;
    SynthEngine &operator=(const SynthEngine &) = delete;

    // Renders frames samples into left and right (outputs[0] and outputs[1]); nothing below 1.
    void render(float *left, float *right, int frames);

    // Drops every waiting event. When any was dropped, the sounding note is released as its
    // note-off would, since that note-off may have been among them.
    void clearEvents();

    // Re-derives every rate-dependent constant of every unit and keeps all settings, phases and
    // the sounding note's pitch. A rate below 1 is ignored.
    void setSampleRate(int rate);

    // Settings, by what they do. Indices outside their range (oscillators 0..2, LFOs 0..1) are
    // ignored.
    // oscVolume[i] = v, then all three mixGain.
    void setOscillatorVolume(int i, float v);
    // Gives oscillator oscIndex bank waveform waveIndex, clamped to the bank. A sounding note
    // keeps its pitch.
    void setWave(int oscIndex, int waveIndex);
    // Transposition and fine tuning in semitones, heard from the next note-on.
    void setOscillatorRange(int oscIndex, float semitones);
    void setOscillatorFine(int oscIndex, float semitones);
    // amount 0..1: oscillator 2 modulates oscillator 1's phase by up to 1 / kFmAmountDivisor
    // cycles per sample per unit of its output.
    void setFmAmount(float amount);
    void setLfoTarget(int lfo, int target);
    void setLfoAmount(int lfo, float amount);
    void setLfoRate(int lfo, float hz);
    // Envelope times in ms, sustain as a level.
    void setAttack(EnvelopeId env, float ms);
    void setDecay(EnvelopeId env, float ms);
    void setSustain(EnvelopeId env, float level);
    void setRelease(EnvelopeId env, float ms);
    // Each also marks the cutoff for re-application at the next sounding sample.
    void setFilterEnvAmount(float amount);
    void setBaseCutoff(float hz);
    // Damping, the reciprocal of Q.
    void setFilterResonance(float damping);
    // amount 0..1: the shaper's curve with steepness up to kShaperAmountScale; 0 bypasses it.
    // Recomputes the whole curve on the calling thread.
    void setShaperAmount(float amount);
    // depth 0 bypasses the chorus.
    void setChorusDepth(float depth);
    // range 0..1: base delays up to kChorusDelayAMs and kChorusDelayBMs.
    void setChorusRange(float range);
    // Line A sweeps at hz, line B at kChorusRateRatioB times that.
    void setChorusRate(float hz);

    // Read-only views of the voice's state, for display and tests.
    int getWaveCount() const { return waveCount; }
    // Bank waveform index, or null outside 0..getWaveCount()-1.
    const WAVEDATA *getWave(int index) const {
        return index >= 0 && index < waveCount ? waves[index].get() : nullptr;
    }
    const WaveOscillator &getOsc(int i) const { return osc[i]; }
    float getOscVolume(int i) const { return oscVolume[i]; }
    float getMixGain(int i) const { return mixGain[i]; }
    const Envelope &getEnvelope(EnvelopeId env) const {
        return env == EnvelopeId::Amp ? ampEnv : filterEnv;
    }
    const WaveShaper &getShaper() const { return shaper; }
    const ResonantFilter &getFilter() const { return filter; }
    const Lfo &getLfo(int lfo) const { return lfo == 0 ? lfo1 : lfo2; }
    const Chorus &getChorus() const { return chorus; }
    float getFilterEnvAmount() const { return filterEnvAmount; }
    float getBaseCutoff() const { return baseCutoff; }
    float getShaperAmount() const { return shaperAmount.load(std::memory_order_relaxed); }
    int getCutoffCountdown() const { return cutoffCountdown; }
    bool isCutoffDirty() const { return cutoffDirty; }
    float getFmAmount() const { return fmAmount; }
    float getLfoAmount(int lfo) const { return lfo == 0 ? lfo1Amount : lfo2Amount; }
    int getLfoTarget(int lfo) const { return lfo == 0 ? lfo1Target : lfo2Target; }
    int getCurrentNote() const { return currentNote; }
    int getSampleRate() const { return sampleRate; }
    float getFmRateScale() const { return fmRateScale; }
    float getPitchModScale() const { return pitchModScale; }

private:
    // Only the filter test sets the filter's cutoff behind the engine's back.
    friend class SynthEngineProbe;

    void buildBank();
    Envelope &envelope(EnvelopeId env) { return env == EnvelopeId::Amp ? ampEnv : filterEnv; }
    int fireDueEvents(int limit);
    void applyEvent(const QueuedEvent &e);
    void renderRun(float *left, float *right, int count);
    int renderVoice(float *out, int count);

    BuiltinWavePtr waves[kMaxWaves]; // waves[0..waveCount-1] in use
    int waveCount = 0;
    WaveOscillator osc[3];
    float oscVolume[3] = {0.0f, 0.0f, 0.0f};
    float mixGain[3] = {0.0f, 0.0f, 0.0f};
    Envelope ampEnv;
    WaveShaper shaper;
    ResonantFilter filter;
    Envelope filterEnv;
    Lfo lfo1, lfo2;
    Chorus chorus;
    float filterEnvAmount = 0.0f;
    float baseCutoff = 0.0f;
    // 0 bypasses the shaper. Atomic (relaxed access), as the shaper's curve is set on whichever
    // thread changes it while render runs.
    std::atomic<float> shaperAmount{0.0f};
    int cutoffCountdown = kCutoffInterval;
    bool cutoffDirty = true;
    float fmAmount = 0.0f; // cycles per sample per unit of oscillator 2's output, at 44100 Hz
    float lfo1Amount = 0.0f;
    int lfo1Target = kTargetOff;
    float lfo2Amount = 0.0f;
    int lfo2Target = kTargetOff;
    int currentNote = -1;

    // Rate-dependent scales of the modulation depths, so that FM and LFO pitch depths keep their
    // depth in Hz at any rate; exactly 1 and 0.0005 at 44100 Hz.
    int sampleRate = kSampleRate;
    float fmRateScale = 1.0f;
    float pitchModScale = 0.0005f;
};
