// The voice's construction, settings and per-sample render loop.
#include "engine/synth_engine.h"

#include "wavebank/builtin_waves.h"

SynthEngine::SynthEngine() {
    buildBank();
    for (WaveOscillator &o : osc) {
        o.setWave(waves[0]);
        o.setSampleRate(kSampleRate);
        o.setFrequency(440.0f);
    }
    ampEnv.init(kSampleRate);
    filterEnv.init(kSampleRate);
    shaper.setAmount(6.0f);
    lfo1.init(kSampleRate);
    lfo1.setRate(0.2f);
    lfo2.init(kSampleRate);
    lfo2.setRate(0.1f);
    chorus.init(kSampleRate);
}

SynthEngine::~SynthEngine() {
    // Built-in records point at constant data: only the records themselves were allocated.
    for (int i = 0; i < waveCount; ++i) {
        WAVEDATA *w = waves[i];
        for (int j = 0; j < w->numTables; ++j)
            delete w->table[j];
        delete w;
        waves[i] = nullptr;
    }
    waveCount = 0;
}

void SynthEngine::buildBank() {
    WAVEDATA *(*const loaders[])() = {
        load_sine_wave,     load_triangle_wave,  load_square_wave,        load_sawtooth_wave,
        load_abs_sine_wave, load_half_sine_wave, load_half_triangle_wave, load_square10_wave,
        load_square20_wave, load_square30_wave,  load_square40_wave,
    };
    for (auto *load : loaders)
        waves[waveCount++] = load();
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
    sampleRate = rate;
    for (WaveOscillator &o : osc)
        o.setSampleRate(rate);
    ampEnv.setSampleRate(rate);
    filterEnv.setSampleRate(rate);
    filter.setSampleRate(rate);
    lfo1.setSampleRate(rate);
    lfo2.setSampleRate(rate);
    chorus.setSampleRate(rate);
    // Depths given in cycles per sample at 44100 Hz keep their depth in Hz.
    fmRateScale = rate == kSampleRate ? 1.0f : static_cast<float>(44100.0 / rate);
    pitchModScale = rate == kSampleRate ? 0.0005f : static_cast<float>(0.0005 * 44100.0 / rate);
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
    const int note = e.data1 & 0x7F;
    const int velocity = e.data2 & 0x7F;
    if (kind == 0x90 && velocity != 0) {
        currentNote = note;
        for (WaveOscillator &o : osc)
            o.setNote(note);
        const float v = static_cast<float>(velocity / 127.0);
        ampEnv.gateOn(v);
        filterEnv.gateOn(v);
    } else if (kind == 0x80 || kind == 0x90) {
        if (note == currentNote) {
            currentNote = -1;
            ampEnv.gateOff();
            filterEnv.gateOff();
        }
    }
}

// Fires the events due at the current sample and returns how many samples (1..limit) follow
// before the next one is due.
int SynthEngine::fireDueEvents(int limit) {
    MidiEventQueue &q = eventQueue;
    while (q.active) {
        if (q.nextDue == q.nextFree) {
            q.active = false;
            break;
        }
        QueuedEvent &e = q.entries[q.nextDue];
        // A negative countdown can only come from a direct write; it fires like 0.
        if (e.countdown > 0) {
            const int run = e.countdown < limit ? e.countdown : limit;
            e.countdown -= run;
            return run;
        }
        e.countdown = -1;
        q.nextDue = (q.nextDue + 1) % MidiEventQueue::kSize;
        applyEvent(e);
    }
    return limit;
}

namespace {

constexpr int kRun = WaveOscillator::kMaxRun;

// n ticks whose outputs are not needed.
void skipTicks(Envelope &env, int n) {
    for (int k = 0; k < n; ++k) {
        // From the second tick on, a sustaining or idle envelope changes nothing.
        if (env.stage == EnvStage::Sustain || env.stage == EnvStage::Idle) {
            env.tick();
            return;
        }
        env.tick();
    }
}

// n ticks of an LFO whose output is not needed: the position steps of Lfo::tick.
void skipLfo(Lfo &lfo, int n) {
    float position = lfo.position;
    const float step = lfo.step;
    for (int k = 0; k < n; ++k) {
        position = position + step;
        if (position >= static_cast<float>(Lfo::kTableSize))
            position -= static_cast<float>(Lfo::kTableSize);
    }
    lfo.position = position;
}

void lfoRun(Lfo &lfo, float amount, float *m, int n) {
    for (int k = 0; k < n; ++k)
        m[k] = lfo.tick() * amount;
}

// The filter over a run with its history in locals; coefficients are read once.
void filterRun(ResonantFilter &filter, const float *x, float *y, int n) {
    ResonantFilter f = filter;
    for (int k = 0; k < n; ++k)
        y[k] = f.process(x[k]);
    filter.x1 = f.x1;
    filter.x2 = f.x2;
    filter.y1 = f.y1;
    filter.y2 = f.y2;
}

// o = o * (1 + mod): an LFO on an oscillator's volume.
void scaleByMod(float *o, const float *mod, int n) {
    for (int k = 0; k < n; ++k)
        o[k] = o[k] * (1.0f + mod[k]);
}

void fillZero(float *o, int n) {
    for (int k = 0; k < n; ++k)
        o[k] = 0.0f;
}

} // namespace

// The voice over one event-free run, stage by stage: every unit sees the same sequence of
// operations as in a sample-by-sample loop, since within a run no unit depends on another's
// later samples. Settings are read once per run. Returns the number of samples voiced: the run
// ends early where the amplitude envelope falls idle.
int SynthEngine::renderVoice(float *out, int count) {
    alignas(16) float amp[kRun];
    int v = 0;
    while (v < count && ampEnv.stage != EnvStage::Idle) {
        if (ampEnv.stage == EnvStage::Sustain) {
            const float a = ampEnv.tick();
            while (v < count)
                amp[v++] = a;
            break;
        }
        amp[v++] = ampEnv.tick();
    }

    // An LFO whose output cannot be heard (no target, or amount 0) only moves on. A target
    // without LFO contributes 0, so its multiply by 1 + 0 or add of 0 is left out.
    const int t1 = lfo1Target;
    const int t2 = lfo2Target;
    const float amount1 = lfo1Amount;
    const float amount2 = lfo2Amount;
    const bool use1 = t1 >= kTargetOsc1Fm && t1 <= kTargetOsc3Pitch && amount1 != 0.0f;
    const bool use2 = t2 >= kTargetOsc1Fm && t2 <= kTargetOsc3Pitch && amount2 != 0.0f;
    alignas(16) float m1[kRun];
    alignas(16) float m2[kRun];
    alignas(16) float both[kRun];
    if (use1)
        lfoRun(lfo1, amount1, m1, v);
    else
        skipLfo(lfo1, v);
    if (use2)
        lfoRun(lfo2, amount2, m2, v);
    else
        skipLfo(lfo2, v);
    const float *mod[8] = {};
    if (use1)
        mod[t1] = m1;
    if (use2) {
        if (use1 && t1 == t2) {
            for (int k = 0; k < v; ++k)
                both[k] = m1[k] + m2[k];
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

    if (oscVolume[2] != 0.0f) {
        const float *po = nullptr;
        if (mod[kTargetOsc3Pitch] != nullptr) {
            for (int k = 0; k < v; ++k)
                offsets[k] = mod[kTargetOsc3Pitch][k] * pitch;
            po = offsets;
        }
        osc[2].renderRun(o3, po, v);
    } else {
        fillZero(o3, v);
    }
    if (mod[kTargetOsc3Vol] != nullptr)
        scaleByMod(o3, mod[kTargetOsc3Vol], v);

    const float fmDepth = fmAmount;
    if (oscVolume[1] != 0.0f || fmDepth != 0.0f) {
        const float *po = nullptr;
        if (mod[kTargetOsc2Pitch] != nullptr) {
            for (int k = 0; k < v; ++k)
                offsets[k] = mod[kTargetOsc2Pitch][k] * pitch;
            po = offsets;
        }
        osc[1].renderRun(o2, po, v);
    } else {
        fillZero(o2, v);
    }
    if (mod[kTargetOsc2Vol] != nullptr)
        scaleByMod(o2, mod[kTargetOsc2Vol], v);

    if (oscVolume[0] != 0.0f) {
        // With no FM the FM term is a zero, which leaves the step unchanged.
        const float fm = fmDepth * fmRateScale;
        const float *po = nullptr;
        if (fm != 0.0f) {
            const float *fmMod = mod[kTargetOsc1Fm];
            if (fmMod != nullptr) {
                for (int k = 0; k < v; ++k)
                    offsets[k] = (1.0f + fmMod[k]) * fm * o2[k];
            } else {
                for (int k = 0; k < v; ++k)
                    offsets[k] = fm * o2[k];
            }
            if (mod[kTargetOsc1Pitch] != nullptr) {
                for (int k = 0; k < v; ++k)
                    offsets[k] = offsets[k] + mod[kTargetOsc1Pitch][k] * pitch;
            }
            po = offsets;
        } else if (mod[kTargetOsc1Pitch] != nullptr) {
            for (int k = 0; k < v; ++k)
                offsets[k] = mod[kTargetOsc1Pitch][k] * pitch;
            po = offsets;
        }
        osc[0].renderRun(o1, po, v);
    } else {
        fillZero(o1, v);
    }
    if (mod[kTargetOsc1Vol] != nullptr)
        scaleByMod(o1, mod[kTargetOsc1Vol], v);

    const float g0 = mixGain[0];
    const float g1 = mixGain[1];
    const float g2 = mixGain[2];
    alignas(16) float x[kRun];
    // Summed in this order: do not reorder.
    for (int k = 0; k < v; ++k)
        x[k] = o3[k] * g2 + o2[k] * g1 + o1[k] * g0;
    if (shaperAmount != 0.0f) {
        for (int k = 0; k < v; ++k)
            x[k] = shaper.process(x[k]);
    }
    for (int k = 0; k < v; ++k)
        x[k] = amp[k] * x[k];

    // The filter envelope moves the cutoff on every 25th sounding sample; between those the
    // coefficients stand still and the filter runs in one piece.
    const float envAmount = filterEnvAmount;
    if (envAmount != 0.0f) {
        int k = 0;
        while (k < v) {
            int quiet = cutoffCountdown - 1;
            if (quiet < 0)
                quiet = 0;
            if (quiet > v - k)
                quiet = v - k;
            skipTicks(filterEnv, quiet);
            cutoffCountdown -= quiet;
            filterRun(filter, x + k, out + k, quiet);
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
        filterRun(filter, x, out, v);
    }
    return v;
}

void SynthEngine::renderRun(float *left, float *right, int count) {
    alignas(16) float voice[kRun];
    const int voiced = ampEnv.isActive() ? renderVoice(voice, count) : 0;
    fillZero(voice + voiced, count - voiced);
    // The chorus runs on silence too, so its tail rings out.
    if (chorus.depth != 0.0f) {
        for (int k = 0; k < count; ++k) {
            const float *pair = chorus.process(voice[k]);
            left[k] = pair[0];
            right[k] = pair[1];
        }
    } else {
        for (int k = 0; k < count; ++k) {
            left[k] = voice[k];
            right[k] = voice[k];
        }
    }
}

void SynthEngine::render(float *left, float *right, int frames) {
    if (left == nullptr || right == nullptr)
        return;
    int done = 0;
    while (done < frames) {
        int run = frames - done;
        if (run > kRun)
            run = kRun;
        run = fireDueEvents(run);
        renderRun(left + done, right + done, run);
        done += run;
    }
}
