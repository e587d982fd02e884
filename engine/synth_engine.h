// The synthesizer's monophonic voice: wavetable bank, event queue, DSP units and render loop.
#pragma once

#include "engine/chorus.h"
#include "engine/envelope.h"
#include "engine/lfo.h"
#include "engine/midi_event_queue.h"
#include "engine/resonant_filter.h"
#include "engine/wave_oscillator.h"
#include "engine/wave_shaper.h"
#include "wavebank/builtin_waves.h"

// LFO target codes, in the order the editor offers them.
enum LfoTarget : int {
    kTargetOff = 0,
    kTargetOsc1Fm = 1,
    kTargetOsc1Vol = 2,
    kTargetOsc2Vol = 3,
    kTargetOsc3Vol = 4,
    kTargetOsc1Pitch = 5,
    kTargetOsc2Pitch = 6,
    kTargetOsc3Pitch = 7,
};

// Large (the chorus lines and shaper curves live inside): create it on the heap.
// Settings may be written from any thread while render runs; each is a single 32-bit store that
// render picks up at the start of its next run (at most kRunLength samples, cut at every event).
// The event queue belongs to the audio thread: queue events between render calls.
class SynthEngine {
public:
    static constexpr int kMaxWaves = 32;
    static constexpr int kSampleRate = 44100;
    static constexpr int kCutoffInterval = 25;
    static constexpr int kRunLength = WaveOscillator::kMaxRun;

    MidiEventQueue eventQueue;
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
    float shaperAmount = 0.0f; // 0 bypasses the shaper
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

    // Builds the bank and every unit at 44100 Hz.
    SynthEngine();
    SynthEngine(const SynthEngine &) = delete;
    SynthEngine &operator=(const SynthEngine &) = delete;

    // Renders frames samples into left and right (outputs[0] and outputs[1]); nothing below 1.
    void render(float *left, float *right, int frames);

    // Drops every waiting event. When any was dropped, the sounding note is released as its
    // note-off would, since that note-off may have been among them.
    void clearEvents();

    // oscVolume[i] = v, then all three mixGain; an index outside 0..2 is ignored.
    void setOscillatorVolume(int i, float v);
    // Re-derives every rate-dependent constant of every unit and keeps all settings, phases and
    // the sounding note's pitch. A rate below 1 is ignored.
    void setSampleRate(int rate);
    // Gives oscillator oscIndex (0..2, else ignored) bank waveform waveIndex, clamped to the bank.
    // A sounding note keeps its pitch.
    void setWave(int oscIndex, int waveIndex);
    // Each also marks the cutoff for re-application at the next sounding sample.
    void setFilterEnvAmount(float amount);
    void setBaseCutoff(float hz);

private:
    void buildBank();
    int fireDueEvents(int limit);
    void applyEvent(const QueuedEvent &e);
    void renderRun(float *left, float *right, int count);
    int renderVoice(float *out, int count);
};
