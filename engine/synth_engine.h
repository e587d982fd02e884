// The synthesizer's monophonic voice: wavetable bank, event queue, DSP units and render loop.
#ifndef BRUMVEX_ENGINE_SYNTH_ENGINE_H
#define BRUMVEX_ENGINE_SYNTH_ENGINE_H

#include <atomic>

#include "engine/chorus.h"
#include "engine/constants.h"
#include "engine/envelope.h"
#include "engine/lfo.h"
#include "engine/lfo_target.h"
#include "engine/midi_event_queue.h"
#include "engine/resonant_filter.h"
#include "engine/wave_oscillator.h"
#include "engine/wave_shaper.h"
#include "wavebank/builtin_waves.h"

namespace brumvex {

enum class EnvelopeId { Amp, Filter };

// Large (the chorus lines and shaper curves live inside): create it on the heap.
// Settings may be written from any thread while render runs; each is a single 32-bit store that
// render picks up at the start of its next run (cut at every event; at most kRunLength samples
// while the voice sounds, up to the next event while it is silent).
// The event queue belongs to the audio thread: queue events between render calls.
class SynthEngine {
public:
    static constexpr int kSampleRate = kReferenceSampleRate;
    static constexpr int kCutoffInterval = 25;

    // FM amount 1 is a depth of 1 / kFmAmountDivisor cycles per sample per unit of oscillator 2.
    static constexpr float kFmAmountDivisor = 20.0f;
    // Shaper amount 1 is the steepest curve, amount 25 of the shaper.
    static constexpr float kShaperAmountScale = 25.0f;
    // The 14-bit pitch bend's centre, and the "null" registered parameter's MSB and LSB.
    static constexpr int kBendCentre = 8192;
    static constexpr int kNoParameter = 127;

    // The plug-in appends between render calls; render alone takes events off.
    MidiEventQueue eventQueue;

    // Builds the bank and every unit at kSampleRate.
    SynthEngine();
    ~SynthEngine();
    SynthEngine(const SynthEngine &) = delete;
    SynthEngine &operator=(const SynthEngine &) = delete;

    // Renders frames samples into left and right (outputs[0] and outputs[1]); nothing below 1.
    // Program changes in the stream are passed over: the engine holds no programs.
    void render(float *left, float *right, int frames);
    // The same, but it stops right after a program change has fired, so that the caller can
    // apply the program at that very sample (takeProgramChange) and render on; the events that
    // share the sample with it fire in the next call. Returns the samples rendered, 0..frames.
    int renderUntilProgramChange(float *left, float *right, int frames);
    // The program (0..127) of the program change that stopped the last render, once; else -1.
    int takeProgramChange();

    // Drops every waiting event. When any was dropped, the sounding note is released as its
    // note-off would, since that note-off may have been among them.
    void clearEvents();
    // A stream that starts afresh: no waiting event, a silent voice, controllers at rest.
    void restart();

    // The MIDI messages the voice answers, as the event queue applies them at their sample.
    // Last-note priority: a note-on takes the voice; releasing the sounding note's key releases
    // the voice, even while other keys are down, unless the sustain pedal holds it.
    void noteOn(int note, int velocity); // velocity 1..127
    void noteOff(int note);
    // Releases the voice, pedal or not, and forgets that its key is down.
    void allNotesOff();
    // Silent at once: both envelopes idle at level 0, the filter and chorus lines emptied.
    void allSoundOff();
    // Pitch bend to the centre, pedal up, no registered parameter selected.
    void resetControllers();
    // Pedal up releases the voice whose key has been let go meanwhile.
    void setSustainPedal(bool down);
    // 0..16383 (clamped), kBendCentre the centre; bends all three oscillators by up to the range.
    void setPitchBend(int value);
    // Pitch bend sensitivity; a sounding bent note follows at once.
    void setPitchBendRange(int semitones, int cents);

    // Re-derives every rate-dependent constant of every unit and keeps all settings, phases and
    // the sounding note's pitch. A rate below 1 is ignored. Allocates the chorus lines the rate
    // needs unless prepareSampleRate(rate) came first on the same thread; frees nothing. On the
    // audio thread while another thread may prepare: adoptPreparedLines and
    // setSampleRateWithoutAllocating.
    void setSampleRate(int rate);
    // Any thread but the audio thread, one call at a time: makes chorus lines of the length rate
    // needs for adoptPreparedLines, unless the lines prepared last (or, with none prepared, the
    // lines in use) have that length already; a rate below 1 is ignored. Frees what the audio
    // thread has given up, as releaseSpentLines does.
    void prepareSampleRate(int rate);
    // Audio thread: takes up the lines prepared last, if any, with the latest samples of the old
    // ones, and gives the old ones up for another thread to free. Allocates and frees nothing.
    void adoptPreparedLines();
    // Audio thread: setSampleRate with the chorus lines as they are (a delay longer than them is
    // cut to their length); allocates and frees nothing.
    void setSampleRateWithoutAllocating(int rate);
    // Any thread but the audio thread: frees the chorus lines the audio thread has given up.
    void releaseSpentLines();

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
    // Recomputes the whole curve on the calling thread (for any amount but 0).
    void setShaperAmount(float amount);
    // The same for the audio thread, which must never wait: builds nothing. The new amount sounds
    // at once, the same to the bit, with the shaper computing each sample's curve entry until
    // another thread publishes its curve (buildShaperCurve, takeShaperCurve).
    void setShaperAmountWithoutWaiting(float amount);
    // Off the audio thread (an idle loop): builds the curve of the amount set last, when the
    // shaper computes its entries instead, and returns whether it built one (a curve that
    // prepared holds is copied, not rebuilt).
    bool buildShaperCurve(const PreparedShaperCurves *prepared = nullptr);
    // The same without ever computing a curve: publishes the curve prepared holds for the amount
    // set last, when the shaper computes its entries for want of one. Returns whether the shaper
    // has what it needs afterwards (a curve for its amount, or no amount); if not, the shaper's
    // own amount (as shaperCurveAmount gives it) that wants a curve is in *missing.
    bool takeShaperCurve(const PreparedShaperCurves &prepared, float *missing);
    // Off the audio thread: whether the shaper's newest curve is built for the amount set last
    // (always, while the shaper is bypassed).
    bool hasShaperCurve();
    // The shaper's own amount for amount 0..1 (as above), the key its curves are built and
    // prepared for; 0 bypasses the shaper and needs no curve.
    static float shaperCurveAmount(float amount) {
        return WaveShaper::clampAmount(amount * kShaperAmountScale);
    }
    // depth 0 bypasses the chorus.
    void setChorusDepth(float depth);
    // range 0..1: base delays up to Chorus::kRangeDelayAMs and Chorus::kRangeDelayBMs.
    void setChorusRange(float range);
    // Line A sweeps at hz, line B at Chorus::kRateRatioB times that.
    void setChorusRate(float hz);

    // Read-only views of the voice's state, for display and tests.
    int getWaveCount() const { return waveCount; }
    // Bank waveform index, or null outside 0..getWaveCount()-1.
    const WAVEDATA *getWave(int index) const {
        return index >= 0 && index < waveCount ? waves[index] : nullptr;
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
    bool isSustainPedalDown() const { return sustainPedal; }
    int getPitchBend() const { return bendValue; }
    int getSampleRate() const { return sampleRate; }
    float getFmRateScale() const { return fmRateScale; }
    float getPitchModScale() const { return pitchModScale; }

private:
    // Only the tests that set the filter's cutoff behind the engine's back, or hold the shaper
    // while the engine sets it.
    friend class SynthEngineProbe;

    void buildBank();
    // New lines for rate in preparedLines, unless those prepared last have its length already.
    void makeLines(int rate);
    Envelope &envelope(EnvelopeId env) { return env == EnvelopeId::Amp ? ampEnv : filterEnv; }
    int fireDueEvents(int limit);
    void applyEvent(const QueuedEvent &e);
    void controlChange(int controller, int value);
    void releaseVoice();
    int renderEvents(float *left, float *right, int frames, bool stopAtProgramChange);
    void renderSilence(float *left, float *right, int count);
    void renderRun(float *left, float *right, int count);
    int renderVoice(float *out, int count);

    // waves[0..waveCount-1] in use: the process's built-in waveforms, shared with every other
    // engine and never written.
    const WAVEDATA *waves[kMaxBankWaves] = {};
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
    // The hand-over of chorus lines: prepareSampleRate leaves new lines in preparedLines (and frees
    // any it finds there still), the audio thread takes them and keeps the old ones in spentLines
    // until retiredLines is empty, then hands them all over there for another thread to free.
    // Lines in use are freed with the engine alone.
    std::atomic<ChorusLines *> preparedLines{nullptr};
    std::atomic<ChorusLines *> retiredLines{nullptr};
    ChorusLines *spentLines = nullptr; // the audio thread's
    int preparedLength;                // the preparing thread's: the length once all is taken up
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

    // What the MIDI stream has set beyond the notes; the audio thread alone writes these.
    bool currentKeyDown = false; // currentNote's key is down, not only held by the pedal
    bool sustainPedal = false;
    int bendValue = kBendCentre; // 14-bit pitch bend, 0..16383
    int bendRangeSemitones = 2;  // pitch bend sensitivity, set through registered parameter 0
    int bendRangeCents = 0;
    int rpnMsb = kNoParameter; // registered parameter that data entry sets
    int rpnLsb = kNoParameter;
    int pendingProgram = -1;

    // Rate-dependent scales of the modulation depths, so that FM and LFO pitch depths keep their
    // depth in Hz at any rate; exactly 1 and 0.0005 at 44100 Hz.
    int sampleRate = kSampleRate;
    float fmRateScale = 1.0f;
    float pitchModScale = 0.0005f;
};

} // namespace brumvex

#endif
