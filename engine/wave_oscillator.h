// Band-limited wavetable oscillator: picks a table by harmonic room and crossfades its two
// versions.
#ifndef BRUMVEX_ENGINE_WAVE_OSCILLATOR_H
#define BRUMVEX_ENGINE_WAVE_OSCILLATOR_H

#include "engine/math.h"
#include "engine/simd.h"
#include "wavebank/wavedata.h"

namespace brumvex {

// Crossfade limits of one table at the current sample rate.
struct BandLimit {
    float hfLimit; // highest frequency at which hfData stays below Nyquist
    float lfLimit; // frequency at which lfData alone sounds; 0 for the last table
    float invSpan; // 1 / (hfLimit - lfLimit); 0 where the span is empty
};

class WaveOscillator {
public:
    // Capacity of the crossfaded table (tables up to kMixCapacity - 3 samples) and floats per
    // element of its interpolation terms; see mixed and terms below.
    static constexpr int kMixCapacity = 1024 + 3;
    static constexpr int kTerms = 8;

    WaveOscillator() = default;
    WaveOscillator(const WaveOscillator &) = delete;
    WaveOscillator &operator=(const WaveOscillator &) = delete;

    // A null waveform is ignored.
    void setWave(const WAVEDATA *w);
    // A rate below 1 is ignored.
    void setSampleRate(int rate);
    void setFrequency(float hz);
    // Transposition and fine tuning in semitones, heard from the next setNote.
    void setRange(float semitones) { range = semitones; }
    void setFine(float semitones) { fine = semitones; }
    float getRange() const { return range; }
    float getFine() const { return fine; }
    // The waveform, and the table and band limits chosen for the current frequency with the
    // weights of its two versions.
    const WAVEDATA *getWave() const { return wave; }
    const WAVETABLE *getTable() const { return curTable; }
    const BandLimit *getBand() const { return curBand; }
    // Band limits of waveform table j, for j below the waveform's table count.
    const BandLimit &getBandLimit(int j) const { return bands[j]; }
    float getHfWeight() const { return hfWeight; }
    float getLfWeight() const { return lfWeight; }
    // Cycles, and cycles per sample.
    float getPhase() const { return phase; }
    float getPhaseInc() const { return phaseInc; }
    float getNyquist() const { return nyquist; }
    float getSampleRate() const { return sampleRate; }
    // Moves the phase (cycles, in [0, 1]), as a note under way holds it.
    void setPhase(float p) { phase = p; }
    // Plays note (a MIDI note number) with the current range, fine tuning and bend.
    void setNote(int note);
    // Bends the note by semitones from now on (range and fine tuning stay as the note took them);
    // before any note it is only stored for the next one.
    void setBend(float semitones);

    // One sample at the phase before the step; then advances by phaseInc + phaseOffset.
    // Precondition: a table has been chosen and |phaseInc + phaseOffset| < 1; a step outside
    // that leaves a defined but meaningless phase.
    float render(float phaseOffset) {
        const WAVETABLE *t = curTable;
        const float y = readTable(t, phase, hfWeight, lfWeight);
        phase = (phaseOffset + phaseInc) + phase;
        if (phase >= 1.0f)
            phase -= 1.0f;
        if (phase < 0.0f)
            phase += 1.0f;
        if (!(phase >= 0.0f && phase <= 1.0f))
            phase = 0.0f;
        return y;
    }

    // The same samples as n calls of render(offsets[k]), or of render(0) when offsets is null,
    // four at a time. Table and weights are read once. Preconditions: 1 <= n <= kRunLength; out
    // (and offsets, when given) have room for n rounded up to a multiple of 4.
    void renderRun(float *out, const float *offsets, int n);

    // The interpolated, crossfaded value of table t at phase p in [0, 1].
    static float readTable(const WAVETABLE *t, float p, float hfW, float lfW);

private:
    // Only the tests that set the crossfade weights by hand.
    friend class WaveOscillatorProbe;

    // Not owned: the bank owns the waveform and outlives the oscillator.
    const WAVEDATA *wave = nullptr;
    const WAVETABLE *curTable = nullptr;
    float phase = 0.0f; // cycles, in [0, 1] (exactly 1 only after a rounding wrap, see render)
    float phaseInc = 0.0f;
    float lfWeight = 0.0f;
    float hfWeight = 0.0f;
    // Fixed storage rewritten in place by setWave and setSampleRate: a record that a note-on on
    // the audio thread is reading is never freed. Entries from wave->numTables on are unused.
    BandLimit bands[kMaxWaveTables] = {};
    const BandLimit *curBand = nullptr;
    float nyquist = 0.0f;
    float invSampleRate = 0.0f;
    float sampleRate = 0.0f;
    // The note's pitch as setNote formed it, (fine + range) + note, and the pitch bend on top of
    // it, both in semitones; notePitch is meaningful once hasNote is set.
    float notePitch = 0.0f;
    float bend = 0.0f;
    bool hasNote = false;
    // The frequency last asked for (before clamping), 0 until the first setFrequency: a new
    // waveform or sample rate re-chooses the table for it so that a sounding note keeps its pitch.
    float frequency = 0.0f;

    // curTable's two versions crossfaded with the current weights, element by element as render
    // mixes them, for tables of up to kMixCapacity - 3 samples. Written only by renderRun, which
    // rebuilds it whenever the table or a weight has changed.
    alignas(16) float mixed[kMixCapacity + 4] = {};
    const WAVETABLE *mixedTable = nullptr;
    float mixedHf = 0.0f;
    float mixedLf = 0.0f;
    // Rebuilt with mixed: for every element i of the period, the interpolation's terms that do
    // not depend on the fraction, formed from mixed[i..i + 3] (s0..s3) exactly as readTable
    // forms them, kTerms floats each: c4, e, c3, c2, c1, s1 and two unused. Entry size repeats
    // entry 0, since a phase of exactly 1 reads from the period's start.
    alignas(16) float terms[(kMixCapacity + 1) * kTerms] = {};

    float range = 0.0f;
    float fine = 0.0f;

    // The interpolation terms (see terms) for t and the weights, rebuilt if stale; null for a
    // table too large.
    const float *premix(const WAVETABLE *t, float hfW, float lfW);
    void rebuildBands();
    void chooseTable(float hz);
};

inline float WaveOscillator::readTable(const WAVETABLE *t, float p, float hfW, float lfW) {
    const int size = t->size;
    if (!(p >= 0.0f && p <= 1.0f))
        p = 0.0f;
    const float x = static_cast<float>(size) * p;
    int i = fastFloor(x);
    const float frac = x - static_cast<float>(i);
    // After a negative step, phase + 1 can round to exactly 1 and x to size: for an even size the
    // read would start one element past the period. The period repeats, so reading from the
    // period's start gives the value the next element would hold.
    if (i >= size)
        i -= size;
    const float *hf = t->hfData + i;
    const float *lf = t->lfData + i;
    const float s0 = hf[0] * hfW + lf[0] * lfW;
    const float s1 = hf[1] * hfW + lf[1] * lfW;
    const float s2 = hf[2] * hfW + lf[2] * lfW;
    const float s3 = hf[3] * hfW + lf[3] * lfW;
    const float d1 = s0 - s3;
    const float d2 = s2 - s1;
    // Evaluated in exactly this order: do not reorder or factor.
    return s1 + 0.5f * frac *
                    ((s2 - s0) + frac * ((s0 - 2.0f * s1 + s2) +
                                         frac * ((9.0f * d2 + 3.0f * d1) +
                                                 frac * ((15.0f * (s1 - s2) + 5.0f * (s3 - s0)) +
                                                         frac * (6.0f * d2 + 2.0f * d1)))));
}

} // namespace brumvex

#endif
