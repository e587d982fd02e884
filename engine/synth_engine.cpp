// The voice's construction, settings and render loop, computed in event-free runs of samples.
#include "engine/synth_engine.h"

#include <cstring>

#include "engine/simd.h"

namespace brumvex {

SynthEngine::SynthEngine() {
    buildBank();
    for (WaveOscillator &o : osc) {
        o.setWave(waves[0]);
        o.setSampleRate(kSampleRate);
        o.setFrequency(440.0f);
    }
    ampEnv.init(kSampleRate);
    filterEnv.init(kSampleRate);
    lfo1.init(kSampleRate);
    lfo1.setRate(0.2f);
    lfo2.init(kSampleRate);
    lfo2.setRate(0.1f);
    chorus.init(kSampleRate);
    preparedLength = chorus.getLineLength();
}

namespace {

void freeLines(ChorusLines *lines) {
    while (lines != nullptr) {
        ChorusLines *next = lines->next;
        delete lines;
        lines = next;
    }
}

} // namespace

SynthEngine::~SynthEngine() {
    freeLines(preparedLines.load(std::memory_order_acquire));
    freeLines(retiredLines.load(std::memory_order_acquire));
    freeLines(spentLines);
}

void SynthEngine::buildBank() {
    for (int i = 0; i < kBuiltinWaveCount; ++i)
        waves[waveCount++] = shared_builtin_wave(i);
}

void SynthEngine::setOscillatorVolume(int i, float v) {
    if (i < 0 || i > 2)
        return;
    oscVolume[i] = v;
    const float total = oscVolume[0] + oscVolume[1] + oscVolume[2];
    for (int k = 0; k < 3; ++k)
        mixGain[k] = total < 1.0f ? oscVolume[k] : oscVolume[k] / total;
}

void SynthEngine::setSampleRate(int rate) {
    if (rate < 1)
        return;
    makeLines(rate);
    adoptPreparedLines();
    setSampleRateWithoutAllocating(rate);
}

void SynthEngine::prepareSampleRate(int rate) {
    releaseSpentLines();
    if (rate >= 1)
        makeLines(rate);
}

void SynthEngine::makeLines(int rate) {
    const int length = Chorus::lineLength(rate);
    if (length == preparedLength)
        return;
    // Once published the lines are the audio thread's: they are not touched here again.
    preparedLength = length;
    // Lines the audio thread has not taken are no longer wanted; it never will take them now.
    freeLines(preparedLines.exchange(new ChorusLines(length), std::memory_order_acq_rel));
}

void SynthEngine::adoptPreparedLines() {
    if (preparedLines.load(std::memory_order_relaxed) != nullptr) {
        ChorusLines *lines = preparedLines.exchange(nullptr, std::memory_order_acq_rel);
        if (lines != nullptr) {
            chorus.adoptLines(*lines);
            lines->next = spentLines;
            spentLines = lines;
        }
    }
    // Only this thread puts lines there, and the other side only empties it.
    if (spentLines != nullptr && retiredLines.load(std::memory_order_acquire) == nullptr) {
        retiredLines.store(spentLines, std::memory_order_release);
        spentLines = nullptr;
    }
}

void SynthEngine::releaseSpentLines() {
    if (retiredLines.load(std::memory_order_relaxed) != nullptr)
        freeLines(retiredLines.exchange(nullptr, std::memory_order_acq_rel));
}

void SynthEngine::setSampleRateWithoutAllocating(int rate) {
    if (rate < 1)
        return;
    sampleRate = rate;
    for (WaveOscillator &o : osc)
        o.setSampleRate(rate);
    ampEnv.setSampleRate(rate);
    filterEnv.setSampleRate(rate);
    filter.setSampleRate(rate);
    lfo1.setSampleRate(rate);
    lfo2.setSampleRate(rate);
    chorus.retune(rate);
    // Depths given in cycles per sample at kSampleRate keep their depth in Hz.
    fmRateScale =
        rate == kSampleRate ? 1.0f : static_cast<float>(static_cast<double>(kSampleRate) / rate);
    pitchModScale = rate == kSampleRate ? 0.0005f : static_cast<float>(0.0005 * kSampleRate / rate);
    cutoffDirty = true;
}

void SynthEngine::setWave(int oscIndex, int waveIndex) {
    if (oscIndex < 0 || oscIndex > 2 || waveCount < 1)
        return;
    if (waveIndex < 0)
        waveIndex = 0;
    if (waveIndex > waveCount - 1)
        waveIndex = waveCount - 1;
    osc[oscIndex].setWave(waves[waveIndex]);
}

void SynthEngine::setOscillatorRange(int oscIndex, float semitones) {
    if (oscIndex >= 0 && oscIndex <= 2)
        osc[oscIndex].setRange(semitones);
}

void SynthEngine::setOscillatorFine(int oscIndex, float semitones) {
    if (oscIndex >= 0 && oscIndex <= 2)
        osc[oscIndex].setFine(semitones);
}

void SynthEngine::setFmAmount(float amount) {
    fmAmount = amount / kFmAmountDivisor;
}

void SynthEngine::setLfoTarget(int lfo, int target) {
    if (lfo == 0)
        lfo1Target = target;
    else if (lfo == 1)
        lfo2Target = target;
}

void SynthEngine::setLfoAmount(int lfo, float amount) {
    if (lfo == 0)
        lfo1Amount = amount;
    else if (lfo == 1)
        lfo2Amount = amount;
}

void SynthEngine::setLfoRate(int lfo, float hz) {
    if (lfo == 0)
        lfo1.setRate(hz);
    else if (lfo == 1)
        lfo2.setRate(hz);
}

void SynthEngine::setAttack(EnvelopeId env, float ms) {
    envelope(env).setAttack(ms);
}

void SynthEngine::setDecay(EnvelopeId env, float ms) {
    envelope(env).setDecay(ms);
}

void SynthEngine::setSustain(EnvelopeId env, float level) {
    envelope(env).setSustain(level);
}

void SynthEngine::setRelease(EnvelopeId env, float ms) {
    envelope(env).setRelease(ms);
}

void SynthEngine::setFilterResonance(float damping) {
    filter.setResonance(damping);
}

void SynthEngine::setShaperAmount(float amount) {
    const float k = amount * kShaperAmountScale;
    // 0 bypasses the shaper, whose curve then needs no build. Otherwise the curve is published
    // before the amount, so that the audio thread never meets a first amount with the silent curve
    // a new shaper starts with.
    if (k != 0.0f)
        shaper.setAmount(k);
    shaperAmount.store(k, std::memory_order_release);
}

void SynthEngine::setShaperAmountWithoutWaiting(float amount) {
    const float k = amount * kShaperAmountScale;
    if (k != 0.0f)
        shaper.setAmountWithoutBuilding(k);
    shaperAmount.store(k, std::memory_order_release);
}

bool SynthEngine::buildShaperCurve(const PreparedShaperCurves *prepared) {
    return shaperAmount.load(std::memory_order_acquire) != 0.0f && shaper.catchUp(prepared);
}

bool SynthEngine::takeShaperCurve(const PreparedShaperCurves &prepared, float *missing) {
    return shaperAmount.load(std::memory_order_acquire) == 0.0f ||
           shaper.catchUpFrom(prepared, missing);
}

bool SynthEngine::hasShaperCurve() {
    return shaperAmount.load(std::memory_order_acquire) == 0.0f || shaper.isCaughtUp();
}

void SynthEngine::setChorusDepth(float depth) {
    chorus.setDepth(depth);
}

void SynthEngine::setChorusRange(float range) {
    chorus.setRange(range);
}

void SynthEngine::setChorusRate(float hz) {
    chorus.setRate(hz);
}

void SynthEngine::setFilterEnvAmount(float amount) {
    filterEnvAmount = amount;
    cutoffDirty = true;
}

void SynthEngine::setBaseCutoff(float hz) {
    baseCutoff = hz;
    cutoffDirty = true;
}

void SynthEngine::applyEvent(const QueuedEvent &e) {
    const int kind = e.status & 0xF0;
    const int data1 = e.data1 & 0x7F;
    const int data2 = e.data2 & 0x7F;
    switch (kind) {
    case 0x90:
        if (data2 != 0) {
            noteOn(data1, data2);
            break;
        }
        noteOff(data1);
        break;
    case 0x80:
        noteOff(data1);
        break;
    case 0xB0:
        controlChange(data1, data2);
        break;
    case 0xC0:
        pendingProgram = data1;
        break;
    case 0xE0:
        setPitchBend(data1 | data2 << 7);
        break;
    default:
        break;
    }
}

void SynthEngine::controlChange(int controller, int value) {
    switch (controller) {
    case 6: // data entry MSB: whole semitones of the sensitivity, its cents back to 0
        if (rpnMsb == 0 && rpnLsb == 0)
            setPitchBendRange(value, 0);
        break;
    case 38: // data entry LSB: cents
        if (rpnMsb == 0 && rpnLsb == 0)
            setPitchBendRange(bendRangeSemitones, value);
        break;
    case 64:
        setSustainPedal(value >= 64);
        break;
    case 98:
    case 99:
        // A non-registered parameter is selected: data entry no longer reaches ours.
        rpnMsb = kNoParameter;
        rpnLsb = kNoParameter;
        break;
    case 100:
        rpnLsb = value;
        break;
    case 101:
        rpnMsb = value;
        break;
    case 120:
        allSoundOff();
        break;
    case 121:
        resetControllers();
        break;
    case 123:
    case 124: // omni off, omni on, mono and poly mode each end the notes as well
    case 125:
    case 126:
    case 127:
        allNotesOff();
        break;
    default:
        break;
    }
}

void SynthEngine::noteOn(int note, int velocity) {
    currentNote = note;
    currentKeyDown = true;
    for (WaveOscillator &o : osc)
        o.setNote(note);
    const float v = static_cast<float>(velocity / 127.0);
    ampEnv.gateOn(v);
    filterEnv.gateOn(v);
}

void SynthEngine::noteOff(int note) {
    if (note != currentNote)
        return;
    currentKeyDown = false;
    if (!sustainPedal)
        releaseVoice();
}

void SynthEngine::releaseVoice() {
    currentNote = -1;
    currentKeyDown = false;
    ampEnv.gateOff();
    filterEnv.gateOff();
}

void SynthEngine::allNotesOff() {
    if (currentNote >= 0)
        releaseVoice();
}

void SynthEngine::allSoundOff() {
    currentNote = -1;
    currentKeyDown = false;
    ampEnv.silence();
    filterEnv.silence();
    filter.clearHistory();
    chorus.clear();
}

void SynthEngine::resetControllers() {
    setPitchBend(kBendCentre);
    setSustainPedal(false);
    rpnMsb = kNoParameter;
    rpnLsb = kNoParameter;
}

void SynthEngine::setSustainPedal(bool down) {
    sustainPedal = down;
    if (!down && currentNote >= 0 && !currentKeyDown)
        releaseVoice();
}

void SynthEngine::setPitchBend(int value) {
    if (value < 0)
        value = 0;
    if (value > 16383)
        value = 16383;
    bendValue = value;
    // Full scale either way is the whole range: 0 bends down by it, 16383 up by it.
    const int offset = value - kBendCentre;
    float semitones = 0.0f;
    if (offset != 0) {
        const float range =
            static_cast<float>(bendRangeSemitones) + static_cast<float>(bendRangeCents) / 100.0f;
        semitones = static_cast<float>(offset) / (offset > 0 ? 8191.0f : 8192.0f) * range;
    }
    for (WaveOscillator &o : osc)
        o.setBend(semitones);
}

void SynthEngine::setPitchBendRange(int semitones, int cents) {
    bendRangeSemitones = semitones < 0 ? 0 : semitones;
    bendRangeCents = cents < 0 ? 0 : cents;
    setPitchBend(bendValue);
}

void SynthEngine::clearEvents() {
    if (eventQueue.clear() == 0 || currentNote < 0)
        return;
    releaseVoice();
}

void SynthEngine::restart() {
    eventQueue.clear();
    pendingProgram = -1;
    allSoundOff();
    resetControllers();
}

int SynthEngine::takeProgramChange() {
    const int program = pendingProgram;
    pendingProgram = -1;
    return program;
}

// Fires the events due at the current sample and returns how many samples (1..limit) follow
// before the next one is due; 0 right after a program change, with the rest of its sample's
// events left waiting.
int SynthEngine::fireDueEvents(int limit) {
    while (const QueuedEvent *e = eventQueue.takeDue()) {
        applyEvent(*e);
        if (pendingProgram >= 0)
            return 0;
    }
    return eventQueue.wait(limit);
}

namespace {

constexpr int kRun = kRunLength;

// Element-wise steps over runs padded to a multiple of 4 (every run buffer is kRun long and
// 16-byte aligned). Each lane does exactly the scalar operations named. They are always inlined,
// so that each is built for the processor its caller is built for (see BRUMVEX_HOT).

// o = o * (1 + mod)
[[gnu::always_inline]] inline void scaleByMod(float *o, const float *mod, int n4) {
    const __m128 one = _mm_set1_ps(1.0f);
    for (int k = 0; k < n4; k += 4)
        _mm_store_ps(o + k, _mm_mul_ps(_mm_load_ps(o + k), _mm_add_ps(one, _mm_load_ps(mod + k))));
}

// out = a * s
[[gnu::always_inline]] inline void scale(float *out, const float *a, float s, int n4) {
    const __m128 sv = _mm_set1_ps(s);
    for (int k = 0; k < n4; k += 4)
        _mm_store_ps(out + k, _mm_mul_ps(_mm_load_ps(a + k), sv));
}

// out = (1 + fmMod) * fm * o2 (fm * o2 without fmMod), plus pitchMod * pitch with pitchMod: the
// FM and pitch offsets of oscillator 1 in one pass.
template <bool kFmMod, bool kPitchMod>
[[gnu::always_inline]] inline void fmOffsets(float *out, const float *fmMod, float fm,
                                             const float *o2, const float *pitchMod, float pitch,
                                             int n4) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 f = _mm_set1_ps(fm);
    const __m128 pv = _mm_set1_ps(pitch);
    for (int k = 0; k < n4; k += 4) {
        __m128 offset;
        if constexpr (kFmMod) {
            const __m128 depth = _mm_mul_ps(_mm_add_ps(one, _mm_load_ps(fmMod + k)), f);
            offset = _mm_mul_ps(depth, _mm_load_ps(o2 + k));
        } else {
            offset = _mm_mul_ps(_mm_load_ps(o2 + k), f);
        }
        if constexpr (kPitchMod)
            offset = _mm_add_ps(offset, _mm_mul_ps(_mm_load_ps(pitchMod + k), pv));
        _mm_store_ps(out + k, offset);
    }
}

// out = a + b
[[gnu::always_inline]] inline void add(float *out, const float *a, const float *b, int n4) {
    for (int k = 0; k < n4; k += 4)
        _mm_store_ps(out + k, _mm_add_ps(_mm_load_ps(a + k), _mm_load_ps(b + k)));
}

// out = a * b
[[gnu::always_inline]] inline void multiply(float *out, const float *a, const float *b, int n4) {
    for (int k = 0; k < n4; k += 4)
        _mm_store_ps(out + k, _mm_mul_ps(_mm_load_ps(a + k), _mm_load_ps(b + k)));
}

// The three oscillators' outputs for a run, with their mix gains; a null output stands for a
// run of +0 (an oscillator that does not run and whose volume nothing modulates). Oscillator 1's
// output is scaled by 1 + mod1 first, where mod1 is given (its volume's modulation).
struct MixInputs {
    const float *o1, *o2, *o3;
    float g0, g1, g2;
    const float *mod1;
};

// o3 * g2 + o2 * g1 + o1 * g0 at samples k..k+3, summed in this order. A silent oscillator's
// product is +0 times its gain in every lane, the same float each time: quiet holds that sum,
// formed once with the same operations, where o3 (and o2) are null.
template <bool kHas2, bool kHas3, bool kMod1>
[[gnu::always_inline]] inline __m128 mixAt(const MixInputs &in, __m128 g0, __m128 g1, __m128 g2,
                                           __m128 quiet, int k) {
    __m128 a;
    if constexpr (kHas3 && kHas2)
        a = _mm_add_ps(_mm_mul_ps(_mm_load_ps(in.o3 + k), g2),
                       _mm_mul_ps(_mm_load_ps(in.o2 + k), g1));
    else if constexpr (kHas3)
        a = _mm_add_ps(_mm_mul_ps(_mm_load_ps(in.o3 + k), g2), quiet);
    else if constexpr (kHas2)
        a = _mm_add_ps(quiet, _mm_mul_ps(_mm_load_ps(in.o2 + k), g1));
    else
        a = quiet;
    __m128 o1 = _mm_load_ps(in.o1 + k);
    // o1 * (1 + mod1), as scaleByMod forms it.
    if constexpr (kMod1)
        o1 = _mm_mul_ps(o1, _mm_add_ps(_mm_set1_ps(1.0f), _mm_load_ps(in.mod1 + k)));
    return _mm_add_ps(a, _mm_mul_ps(o1, g0));
}

// out = o3 * g2 + o2 * g1 + o1 * g0, summed in this order, times amp[k] when amp is given.
template <bool kHas2, bool kHas3, bool kMod1>
[[gnu::always_inline]] inline void mixRun(float *out, const MixInputs &in, const float *amp,
                                          int n4) {
    const __m128 g0 = _mm_set1_ps(in.g0);
    const __m128 g1 = _mm_set1_ps(in.g1);
    const __m128 g2 = _mm_set1_ps(in.g2);
    // What the silent ones add: 0 * g2 alone when o2 sounds, 0 * g2 + 0 * g1 when neither does,
    // 0 * g1 when only o3 sounds.
    const float zero = 0.0f;
    const float quiet = !kHas2 && !kHas3 ? zero * in.g2 + zero * in.g1
                        : kHas2          ? zero * in.g2
                                         : zero * in.g1;
    const __m128 q = _mm_set1_ps(quiet);
    if (amp != nullptr) {
        for (int k = 0; k < n4; k += 4)
            _mm_store_ps(out + k, _mm_mul_ps(_mm_load_ps(amp + k),
                                             mixAt<kHas2, kHas3, kMod1>(in, g0, g1, g2, q, k)));
    } else {
        for (int k = 0; k < n4; k += 4)
            _mm_store_ps(out + k, mixAt<kHas2, kHas3, kMod1>(in, g0, g1, g2, q, k));
    }
}

template <bool kMod1>
[[gnu::always_inline]] inline void mixWith(float *out, const MixInputs &in, const float *amp,
                                           int n4) {
    if (in.o2 != nullptr && in.o3 != nullptr)
        mixRun<true, true, kMod1>(out, in, amp, n4);
    else if (in.o2 != nullptr)
        mixRun<true, false, kMod1>(out, in, amp, n4);
    else if (in.o3 != nullptr)
        mixRun<false, true, kMod1>(out, in, amp, n4);
    else
        mixRun<false, false, kMod1>(out, in, amp, n4);
}

// out = amp * (o3 * g2 + o2 * g1 + o1 * g0), or the mix alone when amp is null.
[[gnu::always_inline]] inline void mix(float *out, const MixInputs &in, const float *amp, int n4) {
    if (in.mod1 != nullptr)
        mixWith<true>(out, in, amp, n4);
    else
        mixWith<false>(out, in, amp, n4);
}

[[gnu::always_inline]] inline void fillZero(float *o, int n) {
    for (int k = 0; k < n; ++k)
        o[k] = 0.0f;
}

// An oscillator without FM over a run of v samples (v4 padded), or zeros when it does not run:
// its phase offsets are pitch x mod[pitchTarget] when the LFOs aim there, and its output is
// scaled by 1 + mod[volTarget] when they aim there. Returns out, or null for a run of +0 left
// unwritten (it does not run and nothing scales it). Inlined: as a call it costs the run loop
// instructions.
[[gnu::always_inline]] inline const float *oscillatorRun(WaveOscillator &o, bool runs,
                                                         const float *const *mod, int pitchTarget,
                                                         int volTarget, float pitch, float *out,
                                                         float *offsets, int v, int v4) {
    if (runs) {
        const float *po = nullptr;
        if (mod[pitchTarget] != nullptr) {
            scale(offsets, mod[pitchTarget], pitch, v4);
            po = offsets;
        }
        o.renderRun(out, po, v);
    } else {
        // The scaled zeros take the sign of 1 + mod (NaN too), so they are written out.
        if (mod[volTarget] == nullptr)
            return nullptr;
        fillZero(out, v4);
    }
    if (mod[volTarget] != nullptr)
        scaleByMod(out, mod[volTarget], v4);
    return out;
}

} // namespace

// The voice over one event-free run, stage by stage: every unit sees the same sequence of
// operations as in a sample-by-sample loop, since within a run no unit depends on another's
// later samples. Settings are read once per run. Returns the number of samples voiced: the run
// ends early where the amplitude envelope falls idle.
BRUMVEX_HOT int SynthEngine::renderVoice(float *out, int count) {
    alignas(16) float amp[kRun + 4];
    const int v = ampEnv.tickRun(amp, count, true);
    const int v4 = paddedLength(v);
    padRun(amp, v);

    // An LFO whose output cannot be heard (no target, or amount 0) only moves on. A target
    // without LFO contributes 0, so its multiply by 1 + 0 or add of 0 is left out.
    const int t1 = lfo1Target;
    const int t2 = lfo2Target;
    const float amount1 = lfo1Amount;
    const float amount2 = lfo2Amount;
    const bool use1 = t1 >= kTargetOsc1Fm && t1 <= kTargetOsc3Pitch && amount1 != 0.0f;
    const bool use2 = t2 >= kTargetOsc1Fm && t2 <= kTargetOsc3Pitch && amount2 != 0.0f;
    // Room for the padding each LFO run writes past v.
    alignas(16) float m1[kRun + 4];
    alignas(16) float m2[kRun + 4];
    alignas(16) float both[kRun];
    if (use1 && use2)
        Lfo::tickRunBoth(lfo1, amount1, m1, lfo2, amount2, m2, v);
    else if (use1)
        lfo1.tickRun(m1, amount1, v);
    else if (use2)
        lfo2.tickRun(m2, amount2, v);
    if (!use1 && !use2)
        Lfo::advanceBoth(lfo1, lfo2, v);
    else if (!use1)
        lfo1.advance(v);
    else if (!use2)
        lfo2.advance(v);
    const float *mod[8] = {};
    if (use1)
        mod[t1] = m1;
    if (use2) {
        if (use1 && t1 == t2) {
            add(both, m1, m2, v4);
            mod[t2] = both;
        } else {
            mod[t2] = m2;
        }
    }

    const float pitch = pitchModScale;
    alignas(16) float o1[kRun];
    alignas(16) float o2[kRun];
    alignas(16) float o3[kRun];
    alignas(16) float offsets[kRun];

    const float *out3 = oscillatorRun(osc[2], oscVolume[2] != 0.0f, mod, kTargetOsc3Pitch,
                                      kTargetOsc3Vol, pitch, o3, offsets, v, v4);
    // Oscillator 2 also runs, unheard, while it drives the FM.
    const float fmDepth = fmAmount;
    const float *out2 = oscillatorRun(osc[1], oscVolume[1] != 0.0f || fmDepth != 0.0f, mod,
                                      kTargetOsc2Pitch, kTargetOsc2Vol, pitch, o2, offsets, v, v4);

    if (oscVolume[0] != 0.0f) {
        // With no FM the FM term is a zero, which leaves the step unchanged.
        const float fm = fmDepth * fmRateScale;
        const float *po = nullptr;
        if (fm != 0.0f) {
            const float *fmMod = mod[kTargetOsc1Fm];
            const float *pitchMod = mod[kTargetOsc1Pitch];
            if (fmMod != nullptr && pitchMod != nullptr)
                fmOffsets<true, true>(offsets, fmMod, fm, o2, pitchMod, pitch, v4);
            else if (fmMod != nullptr)
                fmOffsets<true, false>(offsets, fmMod, fm, o2, pitchMod, pitch, v4);
            else if (pitchMod != nullptr)
                fmOffsets<false, true>(offsets, fmMod, fm, o2, pitchMod, pitch, v4);
            else
                fmOffsets<false, false>(offsets, fmMod, fm, o2, pitchMod, pitch, v4);
            po = offsets;
        } else if (mod[kTargetOsc1Pitch] != nullptr) {
            scale(offsets, mod[kTargetOsc1Pitch], pitch, v4);
            po = offsets;
        }
        osc[0].renderRun(o1, po, v);
    } else {
        fillZero(o1, v4);
    }

    // Oscillator 1's volume modulation is applied in the mix.
    const MixInputs inputs = {
        o1, out2, out3, mixGain[0], mixGain[1], mixGain[2], mod[kTargetOsc1Vol]};
    alignas(16) float x[kRun];
    if (shaperAmount.load(std::memory_order_acquire) != 0.0f) {
        mix(x, inputs, nullptr, v4);
        shaper.processRun(x, v4);
        multiply(x, amp, x, v4);
    } else {
        mix(x, inputs, amp, v4);
    }

    // The filter envelope moves the cutoff on every 25th sounding sample; between those the
    // coefficients stand still and the filter runs in one piece.
    const float envAmount = filterEnvAmount;
    if (envAmount != 0.0f && filterEnv.isHolding() &&
        filter.keepsCutoff(filterEnv.heldOutput() * envAmount * 10000.0f + baseCutoff)) {
        // A held envelope would set the cutoff it already has at every update of the run: only
        // the countdown moves, and the filter runs in one piece.
        int c = cutoffCountdown;
        for (int k = 0;;) {
            const int quiet = c - 1 > 0 ? c - 1 : 0;
            if (quiet >= v - k) {
                c -= v - k;
                break;
            }
            k += quiet + 1;
            c = kCutoffInterval;
        }
        cutoffCountdown = c;
        filter.processRun(x, out, v);
    } else if (envAmount != 0.0f) {
        int k = 0;
        while (k < v) {
            int quiet = cutoffCountdown - 1;
            if (quiet < 0)
                quiet = 0;
            if (quiet > v - k)
                quiet = v - k;
            filterEnv.advance(quiet);
            cutoffCountdown -= quiet;
            filter.processRun(x + k, out + k, quiet);
            k += quiet;
            if (k < v) {
                const float e = filterEnv.tick();
                filter.setCutoff(e * envAmount * 10000.0f + baseCutoff);
                cutoffCountdown = kCutoffInterval;
                out[k] = filter.process(x[k]);
                ++k;
            }
        }
    } else {
        if (cutoffDirty) {
            filter.setCutoff(baseCutoff);
            cutoffDirty = false;
        }
        filter.processRun(x, out, v);
    }
    return v;
}

void SynthEngine::renderSilence(float *left, float *right, int count) {
    // The chorus runs on silence too, so its tail rings out.
    if (!chorus.isBypassed()) {
        chorus.processSilence(left, right, count);
    } else {
        fillZero(left, count);
        fillZero(right, count);
    }
}

// The output never passes +30 dBFS, nor is it NaN: the filter holds the voice within its bound,
// and the chorus its sums within the same bound.
void SynthEngine::renderRun(float *left, float *right, int count) {
    if (!chorus.isBypassed()) {
        alignas(16) float voice[kRun];
        const int voiced = renderVoice(voice, count);
        chorus.processRun(voice, left, right, voiced);
        chorus.processSilence(left + voiced, right + voiced, count - voiced);
    } else {
        const int voiced = renderVoice(left, count);
        // memmove: a host may hand the same buffer for both channels.
        std::memmove(right, left, static_cast<std::size_t>(voiced) * sizeof(float));
        fillZero(left + voiced, count - voiced);
        fillZero(right + voiced, count - voiced);
    }
}

// Renders up to frames samples, each event at its sample, in event-free stretches: the voice in
// pieces of at most kRun samples while it sounds, the rest of a stretch as silence. A program
// change stops it when stopAtProgramChange is set and is passed over otherwise.
[[gnu::always_inline]] inline int SynthEngine::renderEvents(float *left, float *right, int frames,
                                                            bool stopAtProgramChange) {
    int done = 0;
    int quiet = 0; // samples before the next event is due
    while (done < frames) {
        if (quiet == 0) {
            quiet = fireDueEvents(frames - done);
            if (quiet == 0) {
                if (stopAtProgramChange)
                    break;
                pendingProgram = -1;
                continue;
            }
        }
        int run = quiet;
        if (!ampEnv.isActive()) {
            renderSilence(left + done, right + done, run);
        } else {
            run = run < kRun ? run : kRun;
            renderRun(left + done, right + done, run);
        }
        done += run;
        quiet -= run;
    }
    return done;
}

int SynthEngine::renderUntilProgramChange(float *left, float *right, int frames) {
    if (left == nullptr || right == nullptr)
        return 0;
    return renderEvents(left, right, frames, true);
}

void SynthEngine::render(float *left, float *right, int frames) {
    if (left == nullptr || right == nullptr)
        return;
    renderEvents(left, right, frames, false);
}

} // namespace brumvex
