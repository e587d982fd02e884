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

void SynthEngine::dispatchDueEvents() {
    MidiEventQueue &q = eventQueue;
    while (q.active) {
        if (q.nextDue == q.nextFree) {
            q.active = false;
            return;
        }
        QueuedEvent &e = q.entries[q.nextDue];
        // A negative countdown can only come from a direct write; it fires like 0.
        if (e.countdown > 0) {
            --e.countdown;
            return;
        }
        e.countdown = -1;
        q.nextDue = (q.nextDue + 1) % MidiEventQueue::kSize;
        applyEvent(e);
    }
}

float SynthEngine::renderVoiceSample() {
    const float m1 = lfo1.tick() * lfo1Amount;
    const float m2 = lfo2.tick() * lfo2Amount;
    const int t1 = lfo1Target;
    const int t2 = lfo2Target;
    auto mod = [&](int k) { return (t1 == k ? m1 : 0.0f) + (t2 == k ? m2 : 0.0f); };
    const float pitch = pitchModScale;

    float o3 = 0.0f;
    if (oscVolume[2] != 0.0f)
        o3 = osc[2].render(mod(kTargetOsc3Pitch) * pitch);
    o3 = o3 * (1.0f + mod(kTargetOsc3Vol));

    const float fm = fmAmount * fmRateScale;
    float o2 = 0.0f;
    if (oscVolume[1] != 0.0f || fmAmount != 0.0f)
        o2 = osc[1].render(mod(kTargetOsc2Pitch) * pitch);
    o2 = o2 * (1.0f + mod(kTargetOsc2Vol));

    float o1 = 0.0f;
    if (oscVolume[0] != 0.0f)
        o1 = osc[0].render((1.0f + mod(kTargetOsc1Fm)) * fm * o2 + mod(kTargetOsc1Pitch) * pitch);
    o1 = o1 * (1.0f + mod(kTargetOsc1Vol));

    // Summed in this order: do not reorder.
    float s = o3 * mixGain[2] + o2 * mixGain[1] + o1 * mixGain[0];

    if (filterEnvAmount != 0.0f) {
        const float e = filterEnv.tick();
        if (--cutoffCountdown <= 0) {
            filter.setCutoff(e * filterEnvAmount * 10000.0f + baseCutoff);
            cutoffCountdown = kCutoffInterval;
        }
    } else if (cutoffDirty) {
        filter.setCutoff(baseCutoff);
        cutoffDirty = false;
    }

    if (shaperAmount != 0.0f)
        s = shaper.process(s);
    return filter.process(ampEnv.tick() * s);
}

void SynthEngine::render(float *left, float *right, int frames) {
    if (left == nullptr || right == nullptr)
        return;
    for (int n = 0; n < frames; ++n) {
        dispatchDueEvents();
        const float s = ampEnv.isActive() ? renderVoiceSample() : 0.0f;
        float l = s;
        float r = s;
        if (chorus.depth != 0.0f) {
            const float *out = chorus.process(s);
            l = out[0];
            r = out[1];
        }
        left[n] = l;
        right[n] = r;
    }
}
