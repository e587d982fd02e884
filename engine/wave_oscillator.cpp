// Oscillator set-up (band limits, table choice) and the four-lane renderer of sample runs.
#include "engine/wave_oscillator.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "engine/phase_steps.h"

namespace brumvex {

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
    const WAVEDATA *w = wave;
    const float nyq = nyquist;
    const int last = w->numTables - 1;
    for (int j = 0; j <= last; ++j) {
        const WAVETABLE *t = w->table[j];
        BandLimit &b = bands[j];
        b.hfLimit = ratio(t->hfHarm, nyq);
        b.lfLimit = j == last ? 0.0f : ratio(t->lfHarm, nyq);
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
    // Waveform and rate are read once: a waveform change on another thread must never pair one
    // waveform's table index with another waveform's lookup or tables.
    const WAVEDATA *w = wave;
    const float nyq = nyquist;
    if (hz > nyq)
        hz = nyq;
    if (!(hz >= 1.0f))
        hz = 1.0f;
    int h = static_cast<int>(nyq / hz);
    if (h > w->maxHarm)
        h = w->maxHarm;
    if (h < 1)
        h = 1;
    const int j = w->lookup[h - 1];
    const BandLimit *band = &bands[j];
    const float lfW = (band->hfLimit - hz) * band->invSpan;
    lfWeight = lfW;
    hfWeight = 1.0f - lfW;
    phaseInc = hz * invSampleRate;
    curBand = band;
    curTable = w->table[j];
}

void WaveOscillator::setNote(int note) {
    notePitch = (fine + range) + static_cast<float>(note);
    hasNote = true;
    // Unbent, the frequency is formed exactly as it always was: no 0 is added to the pitch.
    setFrequency(bend == 0.0f ? noteToFrequency(notePitch) : noteToFrequency(notePitch + bend));
}

void WaveOscillator::setBend(float semitones) {
    bend = semitones;
    if (hasNote)
        setFrequency(bend == 0.0f ? noteToFrequency(notePitch) : noteToFrequency(notePitch + bend));
}

namespace {

// Reads the padded run of phases four lanes at a time. Lanes outside [0, 1] (only from a step
// outside the oscillator's precondition, or NaN) read phase 0 when checkRange is set; without
// offsets the step is phaseInc alone and the phase cannot leave [0, 1]. Both versions are read
// and crossfaded here.
template <bool checkRange>
[[gnu::always_inline]] inline void readRun(const WAVETABLE *t, float hfWeight, float lfWeight,
                                           const float *phases, float *out, int padded) {
    const float *hf = t->hfData;
    const float *lf = t->lfData;
    const __m128 size = _mm_set1_ps(static_cast<float>(t->size));
    const __m128i sizeI = _mm_set1_epi32(t->size);
    const __m128i lastI = _mm_set1_epi32(t->size - 1);
    const __m128 hfW = _mm_set1_ps(hfWeight);
    const __m128 lfW = _mm_set1_ps(lfWeight);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f), five = _mm_set1_ps(5.0f);
    const __m128 six = _mm_set1_ps(6.0f), nine = _mm_set1_ps(9.0f), fifteen = _mm_set1_ps(15.0f);

    for (int k = 0; k < padded; k += 4) {
        __m128 pv = _mm_load_ps(phases + k);
        if (checkRange)
            pv = _mm_and_ps(pv, _mm_and_ps(_mm_cmpge_ps(pv, zero), _mm_cmple_ps(pv, one)));
        const __m128 x = _mm_mul_ps(size, pv);
        __m128i i = fastFloor4(x);
        const __m128 frac = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
        // x = size (phase 1 after a rounding wrap) reads from the period's start.
        i = _mm_sub_epi32(i, _mm_and_si128(_mm_cmpgt_epi32(i, lastI), sizeI));
        alignas(16) int32_t idx[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(idx), i);

        // Row r holds s0..s3 of lane r; transposed, row k holds s_k of the four lanes.
        __m128 s0 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(hf + idx[0]), hfW),
                               _mm_mul_ps(_mm_loadu_ps(lf + idx[0]), lfW));
        __m128 s1 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(hf + idx[1]), hfW),
                               _mm_mul_ps(_mm_loadu_ps(lf + idx[1]), lfW));
        __m128 s2 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(hf + idx[2]), hfW),
                               _mm_mul_ps(_mm_loadu_ps(lf + idx[2]), lfW));
        __m128 s3 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(hf + idx[3]), hfW),
                               _mm_mul_ps(_mm_loadu_ps(lf + idx[3]), lfW));
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);

        // The same operations in the same order as readTable: do not reorder or factor.
        const __m128 d1 = _mm_sub_ps(s0, s3);
        const __m128 d2 = _mm_sub_ps(s2, s1);
        const __m128 e = _mm_add_ps(_mm_mul_ps(six, d2), _mm_mul_ps(two, d1));
        const __m128 c4 = _mm_add_ps(_mm_mul_ps(fifteen, _mm_sub_ps(s1, s2)),
                                     _mm_mul_ps(five, _mm_sub_ps(s3, s0)));
        const __m128 c3 = _mm_add_ps(_mm_mul_ps(nine, d2), _mm_mul_ps(three, d1));
        const __m128 c2 = _mm_add_ps(_mm_sub_ps(s0, _mm_mul_ps(two, s1)), s2);
        const __m128 c1 = _mm_sub_ps(s2, s0);
        __m128 poly = _mm_add_ps(c4, _mm_mul_ps(frac, e));
        poly = _mm_add_ps(c3, _mm_mul_ps(frac, poly));
        poly = _mm_add_ps(c2, _mm_mul_ps(frac, poly));
        poly = _mm_add_ps(c1, _mm_mul_ps(frac, poly));
        const __m128 y = _mm_add_ps(s1, _mm_mul_ps(_mm_mul_ps(half, frac), poly));
        _mm_storeu_ps(out + k, y);
    }
}

// The same samples from a table of interpolation terms (WaveOscillator::terms), which holds an
// entry for index size as well: only the fraction's part of the polynomial is left per sample.
template <bool checkRange>
[[gnu::always_inline]] inline void readTermsRun(int tableSize, const float *terms,
                                                const float *phases, float *out, int padded) {
    constexpr int kTerms = WaveOscillator::kTerms;
    const __m128 size = _mm_set1_ps(static_cast<float>(tableSize));
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    for (int k = 0; k < padded; k += 4) {
        __m128 pv = _mm_load_ps(phases + k);
        if (checkRange)
            pv = _mm_and_ps(pv, _mm_and_ps(_mm_cmpge_ps(pv, zero), _mm_cmple_ps(pv, one)));
        const __m128 x = _mm_mul_ps(size, pv);
        const __m128i i = fastFloor4(x);
        const __m128 frac = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
        // Each lane's entry as a byte offset, scaled four wide. In [0, 1] the phase gives an
        // index within 0..size; a caller's rounding mode other than to nearest can take
        // fastFloor one below, to -1, which reads entry 0 instead. The offset is then never
        // negative, read as unsigned, and needs no sign extension.
        static_assert(kTerms * sizeof(float) == 32, "an entry is 1 << 5 bytes");
        const __m128i row = _mm_andnot_si128(_mm_srai_epi32(i, 31), i);
        const __m128i offset = _mm_slli_epi32(row, 5);
        const char *base = reinterpret_cast<const char *>(terms);
        const float *t0 = reinterpret_cast<const float *>(
            base + static_cast<uint32_t>(_mm_cvtsi128_si32(offset)));
        const float *t1 = reinterpret_cast<const float *>(
            base + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(offset, 1))));
        const float *t2 = reinterpret_cast<const float *>(
            base + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(offset, 2))));
        const float *t3 = reinterpret_cast<const float *>(
            base + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(offset, 3))));
        // Lane r's c4, e, c3, c2 transposed into one row each; its c1 and s1 likewise.
        __m128 c4 = _mm_load_ps(t0), e = _mm_load_ps(t1), c3 = _mm_load_ps(t2),
               c2 = _mm_load_ps(t3);
        _MM_TRANSPOSE4_PS(c4, e, c3, c2);
        const __m128 low01 = _mm_unpacklo_ps(_mm_load_ps(t0 + 4), _mm_load_ps(t1 + 4));
        const __m128 low23 = _mm_unpacklo_ps(_mm_load_ps(t2 + 4), _mm_load_ps(t3 + 4));
        const __m128 c1 = _mm_movelh_ps(low01, low23);
        const __m128 s1 = _mm_movehl_ps(low23, low01);
        // The same operations in the same order as readTable: do not reorder or factor.
        __m128 poly = _mm_add_ps(c4, _mm_mul_ps(frac, e));
        poly = _mm_add_ps(c3, _mm_mul_ps(frac, poly));
        poly = _mm_add_ps(c2, _mm_mul_ps(frac, poly));
        poly = _mm_add_ps(c1, _mm_mul_ps(frac, poly));
        const __m128 y = _mm_add_ps(s1, _mm_mul_ps(_mm_mul_ps(half, frac), poly));
        _mm_storeu_ps(out + k, y);
    }
}

// The phases before each of n steps into phases[0..n-1], the phase after them returned: the step
// (steps[k], or a float step for every sample) added, then a wrap down from 1 and, when kFalls,
// up from below 0.
inline float stepOf(const float *steps, int k) {
    return steps[k];
}
inline float stepOf(float step, int) {
    return step;
}
template <bool kFalls, typename Steps>
[[gnu::always_inline]] inline float stepPhases(float p, Steps steps, float *phases, int n) {
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k) {
        phases[k] = p;
        p = stepOf(steps, k) + p;
        if (p >= 1.0f)
            p -= 1.0f;
        if (kFalls && p < 0.0f)
            p += 1.0f;
    }
    return p;
}

} // namespace

BRUMVEX_HOT void WaveOscillator::renderRun(float *out, const float *offsets, int n) {
    alignas(16) float phases[kRunLength + 4];
    const float inc = phaseInc;
    float p = phase;
    // The phase recurrence is serial; the table reads below are not. A phase that starts at 0 or
    // above and takes no negative step never goes below 0, so the upward wrap alone can act:
    // leaving out the test of the other keeps every sample.
    if (offsets != nullptr) {
        // Each step is (offset + phaseInc), formed before it is added to the phase.
        alignas(16) float steps[kRunLength + 4];
        const __m128 incv = _mm_set1_ps(inc);
        __m128 lowest = _mm_setzero_ps();
        int k = 0;
        for (; k + 4 <= n; k += 4) {
            const __m128 step = _mm_add_ps(_mm_loadu_ps(offsets + k), incv);
            _mm_store_ps(steps + k, step);
            lowest = _mm_min_ps(lowest, step);
        }
        for (; k < n; ++k) {
            steps[k] = offsets[k] + inc;
            lowest = _mm_min_ss(lowest, _mm_set_ss(steps[k]));
        }
        lowest = _mm_min_ps(lowest, _mm_movehl_ps(lowest, lowest));
        lowest = _mm_min_ss(lowest, _mm_shuffle_ps(lowest, lowest, 1));
        // A NaN step fails both wrap tests, so either loop gives it the same phases.
        if (p >= 0.0f && _mm_cvtss_f32(lowest) >= 0.0f)
            p = stepPhases<false>(p, steps, phases, n);
        else
            p = stepPhases<true>(p, steps, phases, n);
    } else {
        // An offset of 0 leaves the step at exactly phaseInc, which is above 0: the same
        // recurrence as the LFO's, in closed form where that is exact.
        if (p >= 0.0f)
            p = stepPositions(p, inc, 1.0f, phases, n);
        else
            p = stepPhases<true>(p, inc, phases, n);
    }
    if (!(p >= 0.0f && p <= 1.0f))
        p = 0.0f;
    phase = p;
    const int padded = paddedLength(n);
    padRun(phases, n);

    // One consistent reading of table and weights for the whole run.
    const WAVETABLE *t = curTable;
    const float hfW = hfWeight;
    const float lfW = lfWeight;
    const float *table = premix(t, hfW, lfW);
    if (table != nullptr) {
        if (offsets != nullptr)
            readTermsRun<true>(t->size, table, phases, out, padded);
        else
            readTermsRun<false>(t->size, table, phases, out, padded);
    } else {
        if (offsets != nullptr)
            readRun<true>(t, hfW, lfW, phases, out, padded);
        else
            readRun<false>(t, hfW, lfW, phases, out, padded);
    }
}

namespace {
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

BRUMVEX_HOT const float *WaveOscillator::premix(const WAVETABLE *t, float hfW, float lfW) {
    const int count = t->size + 3;
    if (count > kMixCapacity)
        return nullptr;
    if (t == mixedTable && sameBits(hfW, mixedHf) && sameBits(lfW, mixedLf))
        return terms;
    const float *hf = t->hfData;
    const float *lf = t->lfData;
    // Element by element the same products and sum as render's crossfade.
    for (int j = 0; j < count; ++j)
        mixed[j] = hf[j] * hfW + lf[j] * lfW;
    // The terms of four elements at a time: lane r of sk is mixed[i + r + k]. The lanes past the
    // period read the zeros or stale values after it, and their entries are overwritten or unused.
    const int size = t->size;
    const __m128 two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f), five = _mm_set1_ps(5.0f);
    const __m128 six = _mm_set1_ps(6.0f), nine = _mm_set1_ps(9.0f), fifteen = _mm_set1_ps(15.0f);
    for (int i = 0; i < size; i += 4) {
        const __m128 s0 = _mm_loadu_ps(mixed + i);
        const __m128 s1 = _mm_loadu_ps(mixed + i + 1);
        const __m128 s2 = _mm_loadu_ps(mixed + i + 2);
        const __m128 s3 = _mm_loadu_ps(mixed + i + 3);
        // The same operations in the same order as readTable: do not reorder or factor.
        const __m128 d1 = _mm_sub_ps(s0, s3);
        const __m128 d2 = _mm_sub_ps(s2, s1);
        __m128 e = _mm_add_ps(_mm_mul_ps(six, d2), _mm_mul_ps(two, d1));
        __m128 c4 = _mm_add_ps(_mm_mul_ps(fifteen, _mm_sub_ps(s1, s2)),
                               _mm_mul_ps(five, _mm_sub_ps(s3, s0)));
        __m128 c3 = _mm_add_ps(_mm_mul_ps(nine, d2), _mm_mul_ps(three, d1));
        __m128 c2 = _mm_add_ps(_mm_sub_ps(s0, _mm_mul_ps(two, s1)), s2);
        __m128 c1 = _mm_sub_ps(s2, s0);
        __m128 s1Row = s1;
        __m128 unused0 = _mm_setzero_ps(), unused1 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(c4, e, c3, c2);
        _MM_TRANSPOSE4_PS(c1, s1Row, unused0, unused1);
        float *entry = terms + i * kTerms;
        _mm_store_ps(entry, c4);
        _mm_store_ps(entry + 4, c1);
        _mm_store_ps(entry + kTerms, e);
        _mm_store_ps(entry + kTerms + 4, s1Row);
        _mm_store_ps(entry + 2 * kTerms, c3);
        _mm_store_ps(entry + 2 * kTerms + 4, unused0);
        _mm_store_ps(entry + 3 * kTerms, c2);
        _mm_store_ps(entry + 3 * kTerms + 4, unused1);
    }
    for (int j = 0; j < kTerms; ++j)
        terms[size * kTerms + j] = terms[j];
    mixedTable = t;
    mixedHf = hfW;
    mixedLf = lfW;
    return terms;
}

} // namespace brumvex
