// Oscillator set-up: band limits and table choice, all the per-frequency work of the oscillator.
#include "engine/wave_oscillator.h"

void WaveOscillator::setWave(const WAVEDATA *w) {
    if (w == nullptr)
        return;
    wave = w;
    if (sampleRate != 0.0f) {
        rebuildBands();
        setFrequency(frequency != 0.0f ? frequency : 1.0f);
    }
}

void WaveOscillator::setSampleRate(int rate) {
    if (rate < 1)
        return;
    sampleRate = static_cast<float>(rate);
    invSampleRate = 1.0f / sampleRate;
    nyquist = sampleRate / 2.0f;
    if (wave != nullptr) {
        rebuildBands();
        setFrequency(frequency != 0.0f ? frequency : 1.0f);
    }
}

void WaveOscillator::rebuildBands() {
    const int last = wave->numTables - 1;
    for (int j = 0; j <= last; ++j) {
        const WAVETABLE *t = wave->table[j];
        BandLimit &b = bands[j];
        b.hfLimit = ratio(t->hfHarm, nyquist);
        b.lfLimit = j == last ? 0.0f : ratio(t->lfHarm, nyquist);
        const float span = b.hfLimit - b.lfLimit;
        // A table other than the last with hfHarm equal to lfHarm has no span: its two versions
        // hold the same harmonics, so hfData alone is played.
        b.invSpan = span != 0.0f ? 1.0f / span : 0.0f;
    }
}

void WaveOscillator::setFrequency(float hz) {
    frequency = hz;
    if (wave == nullptr || sampleRate == 0.0f)
        return;
    chooseTable(hz);
}

void WaveOscillator::chooseTable(float hz) {
    if (hz > nyquist)
        hz = nyquist;
    if (!(hz >= 1.0f))
        hz = 1.0f;
    int h = static_cast<int>(nyquist / hz);
    if (h > wave->maxHarm)
        h = wave->maxHarm;
    if (h < 1)
        h = 1;
    const int j = wave->lookup[h - 1];
    const BandLimit *band = &bands[j];
    const float lfW = (band->hfLimit - hz) * band->invSpan;
    // The weights are stored before the table so that a render racing a waveform change on
    // another thread reads, at worst, one sample with weights meant for the other table.
    lfWeight = lfW;
    hfWeight = 1.0f - lfW;
    phaseInc = hz * invSampleRate;
    curBand = band;
    curTable = wave->table[j];
}

void WaveOscillator::setNote(int note) {
    setFrequency(noteToFrequency((fine + range) + static_cast<float>(note)));
}
