// Tests of the ADSR envelope: stage timing in ticks, clamps, velocity and sample-rate changes.
#include "engine/envelope.h"

#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace brumvex;

namespace brumvex {
// Sets an envelope's stage and level as a run under way would leave them.
class EnvelopeProbe {
public:
    // Writes the two fields directly, with no clamp and no recomputed step or target, so a test
    // can start a tick from any level it picks in any stage.
    static void setState(Envelope &e, EnvStage stage, float level) {
        e.stage = stage;
        e.level = level;
    }
};
} // namespace brumvex

namespace {

// Ticks until the stage leaves `from`, with a generous limit so a stuck stage fails the test.
int ticksWhile(Envelope &env, EnvStage from, int limit = 1000000) {
    // Counts the tick that moves the stage on as well. It returns 0 if the stage is not `from` at
    // the start, and returns `limit` if the stage never leaves, which then fails the caller's
    // expected count.
    int ticks = 0;
    while (env.getStage() == from && ticks < limit) {
        env.tick();
        ++ticks;
    }
    return ticks;
}

// Returns the envelope by value after init and gateOn, so each test starts in Attack with the
// values init sets: 10, 20 and 30 ms and sustain 0.5.
Envelope started(int rate, float velocity) {
    Envelope env;
    env.init(rate);
    env.gateOn(velocity);
    return env;
}

// The default steps follow from 44100 Hz: 10 ms is 441 ticks to rise 1.0, 20 ms is 882 ticks to
// fall from peak 1.0 to sustain 0.5, and 30 ms is 1323 ticks to fall from 0.5 to zero.
TEST(Envelope, InitMatchesTheSetterDefaults) {
    Envelope env;
    env.init(44100);
    EXPECT_EQ(env.getSampleRate(), 44100.0f);
    EXPECT_EQ(env.getLevel(), 0.0f);
    EXPECT_EQ(env.getStage(), EnvStage::Idle);
    EXPECT_FALSE(env.isActive());
    EXPECT_EQ(env.getPeak(), 1.0f);
    EXPECT_EQ(env.getSustain(), 0.5f);
    EXPECT_EQ(env.getAttackStep(), 1.0f / 441.0f);
    EXPECT_EQ(env.getDecayStep(), 0.5f / 882.0f);
    EXPECT_EQ(env.getReleaseStep(), 0.5f / 1323.0f);

    // Setting the same values by hand must give bit-equal steps.
    Envelope viaSetters;
    viaSetters.init(44100);
    viaSetters.setAttack(10.0f);
    viaSetters.setDecay(20.0f);
    viaSetters.setSustain(0.5f);
    viaSetters.setRelease(30.0f);
    EXPECT_EQ(viaSetters.getAttackStep(), env.getAttackStep());
    EXPECT_EQ(viaSetters.getDecayStep(), env.getDecayStep());
    EXPECT_EQ(viaSetters.getReleaseStep(), env.getReleaseStep());
}

TEST(Envelope, FullVelocityStageTimesAt44100) {
    Envelope env = started(44100, 1.0f);
    EXPECT_TRUE(env.isActive());
    // The attack ends on exactly 441 ticks, and the level is clamped to the peak 1.0.
    EXPECT_EQ(ticksWhile(env, EnvStage::Attack), 441);
    EXPECT_EQ(env.getLevel(), 1.0f);

    // The decay falls by 0.5 / 882 per tick.
    const float before = env.getLevel();
    env.tick();
    EXPECT_NEAR(before - env.getLevel(), 0.5f / 882.0f, 1e-8f);
    // The 1 adds the decay tick already taken above, so the whole decay is 882 ticks.
    EXPECT_EQ(1 + ticksWhile(env, EnvStage::Decay), 882);
    EXPECT_EQ(env.getStage(), EnvStage::Sustain);
    EXPECT_EQ(env.getLevel(), 0.5f);
    // Sustain keeps its level for as long as it ticks.
    for (int i = 0; i < 1000; ++i)
        env.tick();
    EXPECT_EQ(env.getLevel(), 0.5f);

    env.gateOff();
    // The release may take 1323 or 1324 ticks, because 1323 float subtractions of 0.5 / 1323 from
    // 0.5 can leave a tiny positive remainder.
    const int release = ticksWhile(env, EnvStage::Release);
    EXPECT_GE(release, 1323);
    EXPECT_LE(release, 1324);
    EXPECT_EQ(env.getLevel(), 0.0f);
    EXPECT_FALSE(env.isActive());
    // Once Idle, tick outputs zero.
    EXPECT_EQ(env.tick(), 0.0f);
}

TEST(Envelope, StagesAreMonotone) {
    Envelope env = started(44100, 0.8f);
    env.setAttack(3.0f);
    // Starts below any output so the first attack tick passes.
    float last = -1.0f;
    while (env.getStage() == EnvStage::Attack) {
        const float out = env.tick();
        EXPECT_GE(out, last);
        last = out;
    }
    while (env.getStage() == EnvStage::Decay) {
        const float out = env.tick();
        EXPECT_LE(out, last);
        last = out;
    }
    // The gate closes in Sustain. The release must then fall without rising and never go below
    // zero until the envelope is inactive.
    env.gateOff();
    while (env.isActive()) {
        const float out = env.tick();
        EXPECT_LE(out, last);
        EXPECT_GE(out, 0.0f);
        last = out;
    }
}

// At velocity 0.5 the peak is 0.5 and the target is 0.25, but the attack step stays 1/441. The
// rise therefore takes 0.5 / (1/441) = 220.5 ticks, which rounds to 220 or 221.
TEST(Envelope, HalfVelocityUsesTheFullVelocitySteps) {
    Envelope env = started(44100, 0.5f);
    EXPECT_EQ(env.getDecayTarget(), 0.25f);
    const int attack = ticksWhile(env, EnvStage::Attack);
    EXPECT_GE(attack, 220);
    EXPECT_LE(attack, 221);
    EXPECT_EQ(env.getLevel(), 0.5f);
    ticksWhile(env, EnvStage::Decay);
    EXPECT_EQ(env.getStage(), EnvStage::Sustain);
    EXPECT_EQ(env.getLevel(), 0.25f);
}

// tick shapes the level as level x (level / 2 + 0.5): 0.2 gives 0.2 x 0.6 = 0.12, and 0.5 gives
// 0.5 x 0.75 = 0.375. Sustain is used because it leaves the level unchanged across the tick.
TEST(Envelope, OutputCurve) {
    struct Case {
        float level;
        float output;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.2f, 0.12f}, {0.5f, 0.375f}, {1.0f, 1.0f}};
    for (const Case &c : cases) {
        Envelope env;
        env.init(44100);
        EnvelopeProbe::setState(env, EnvStage::Sustain, c.level);
        EXPECT_FLOAT_EQ(env.tick(), c.output) << "level " << c.level;
    }
}

// A time below 1 ms, a negative time or NaN stores 1 ms. A sustain of 0 or NaN stores 0.01.
// In-range values are stored unchanged.
TEST(Envelope, SettersClampTimesAndSustain) {
    struct Case {
        void (Envelope::*set)(float);
        float argument;
        float (Envelope::*field)() const;
        float stored;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {&Envelope::setAttack, 0.5f, &Envelope::getAttackMs, 1.0f},
        {&Envelope::setAttack, -3.0f, &Envelope::getAttackMs, 1.0f},
        {&Envelope::setAttack, nan, &Envelope::getAttackMs, 1.0f},
        {&Envelope::setAttack, 2.5f, &Envelope::getAttackMs, 2.5f},
        {&Envelope::setDecay, 1.0f, &Envelope::getDecayMs, 1.0f},
        {&Envelope::setRelease, 0.0f, &Envelope::getReleaseMs, 1.0f},
        {&Envelope::setSustain, 0.0f, &Envelope::getSustain, 0.01f},
        {&Envelope::setSustain, nan, &Envelope::getSustain, 0.01f},
        {&Envelope::setSustain, 0.7f, &Envelope::getSustain, 0.7f},
    };
    for (const Case &c : cases) {
        Envelope env;
        env.init(44100);
        (env.*c.set)(c.argument);
        EXPECT_EQ((env.*c.field)(), c.stored) << "argument " << c.argument;
    }

    Envelope env;
    env.init(44100);
    env.setAttack(0.5f);
    // 0.5 ms is clamped to 1 ms, which is 44.1 ticks at 44100, so the step is 1 / 44.1.
    EXPECT_EQ(env.getAttackStep(), 1.0f / 44.1f);
}

// setSustain during the attack recomputes the decay step as (1 - 0.8) / 882 and the release step
// as 0.8 / 1323. The target of the note already sounding stays at 1.0 x 0.5.
TEST(Envelope, SustainChangeKeepsTheSoundingDecayTarget) {
    Envelope env = started(44100, 1.0f);
    env.setSustain(0.8f);
    EXPECT_EQ(env.getDecayTarget(), 0.5f);
    EXPECT_EQ(env.getDecayStep(), (1.0f - 0.8f) / 882.0f);
    EXPECT_EQ(env.getReleaseStep(), 0.8f / 1323.0f);
}

// A soft note leaves the peak below the sustain when the decay or sustain is set: the decay must
// still fall to velocity x sustain, for that note and for the louder ones after it.
TEST(Envelope, DecaySetBelowSustainStillFallsToTheTarget) {
    struct Case {
        float softVelocity;
        float sustain;
        float laterVelocity;
    };
    // In each row the soft note's peak, its velocity, lies below the sustain: 0.3 against 0.5, 0.1
    // against 0.9, and 0.5 against 1.0.
    const Case cases[] = {
        {0.3f, 0.5f, 1.0f}, {0.3f, 0.5f, 0.3f}, {0.1f, 0.9f, 0.8f}, {0.5f, 1.0f, 0.7f}};
    for (const Case &c : cases) {
        Envelope env = started(44100, c.softVelocity);
        env.setSustain(c.sustain);
        env.setDecay(20.0f);
        // The decay step must not turn negative, even with the sounding peak below the sustain.
        EXPECT_GE(env.getDecayStep(), 0.0f);
        // Gates the soft velocity again and then the later one. Each starts from the level the
        // previous note left.
        for (float velocity : {c.softVelocity, c.laterVelocity}) {
            env.gateOn(velocity);
            int ticks = 0;
            // The cap keeps a decay that never reaches its target from hanging the test.
            while (env.getStage() != EnvStage::Sustain && ticks < 20000) {
                env.tick();
                ++ticks;
            }
            EXPECT_EQ(env.getStage(), EnvStage::Sustain) << "sustain " << c.sustain;
            // Exact equality: the decay must end clamped on velocity x sustain.
            EXPECT_EQ(env.getLevel(), velocity * c.sustain) << "sustain " << c.sustain;
        }
        env.gateOff();
        ticksWhile(env, EnvStage::Release);
        EXPECT_FALSE(env.isActive());
    }
}

TEST(Envelope, RetriggerStartsFromThePresentLevel) {
    Envelope env = started(44100, 1.0f);
    ticksWhile(env, EnvStage::Attack);
    ticksWhile(env, EnvStage::Decay);
    // The next tick must skip the rise and move to Decay, clamped at the new peak of 0.4.
    env.gateOn(0.4f); // level 0.5 is above the new peak
    env.tick();
    EXPECT_EQ(env.getStage(), EnvStage::Decay);
    EXPECT_EQ(env.getLevel(), 0.4f);
}

// gateOff from Idle enters Release at level 0, so the envelope counts as active until the first
// tick. That tick subtracts the release step, clamps to 0 and goes Idle.
TEST(Envelope, GateOffWhileIdleEndsAtOnce) {
    Envelope env;
    env.init(44100);
    env.gateOff();
    EXPECT_TRUE(env.isActive());
    env.tick();
    EXPECT_FALSE(env.isActive());
}

// setSampleRate rescales the steps so the times in milliseconds hold. 10 ms at 48000 is 480 ticks
// and 20 ms is 960, while 22050 gives 220.5 and 441. One tick of slack covers the rounding of the
// rescaled steps.
TEST(Envelope, NewSampleRateKeepsTheStageTimes) {
    struct Case {
        int rate;
        int attackTicks;
        int decayTicks;
    };
    const Case cases[] = {{48000, 480, 960}, {96000, 960, 1920}, {22050, 221, 441}};
    for (const Case &c : cases) {
        Envelope env;
        env.init(44100);
        env.setSampleRate(c.rate);
        env.gateOn(1.0f);
        const int attack = ticksWhile(env, EnvStage::Attack);
        EXPECT_GE(attack, c.attackTicks - 1) << c.rate;
        EXPECT_LE(attack, c.attackTicks + 1) << c.rate;
        const int decay = ticksWhile(env, EnvStage::Decay);
        EXPECT_GE(decay, c.decayTicks - 1) << c.rate;
        EXPECT_LE(decay, c.decayTicks + 1) << c.rate;
    }

    Envelope env;
    env.init(44100);
    env.setSampleRate(48000);
    env.gateOn(1.0f);
    // At 48000 the attack count must be exactly 480.
    EXPECT_EQ(ticksWhile(env, EnvStage::Attack), 480);
}

TEST(Envelope, SampleRateRoundTripRestoresEveryStepExactly) {
    Envelope env;
    env.init(44100);
    env.setAttack(123.0f);
    env.gateOn(0.6f); // the peak now differs from the one the attack step was formed with
    env.setSustain(0.3f);
    env.setDecay(77.0f);
    env.setRelease(250.0f);
    env.gateOn(0.9f);
    // A copy, so the steps before the two rate changes can be compared afterwards.
    const Envelope before = env;
    env.setSampleRate(96000);
    // At 96000 each step scales by 44100 / 96000, within float rounding.
    EXPECT_FLOAT_EQ(env.getAttackStep(), before.getAttackStep() * 44100.0f / 96000.0f);
    EXPECT_FLOAT_EQ(env.getDecayStep(), before.getDecayStep() * 44100.0f / 96000.0f);
    EXPECT_FLOAT_EQ(env.getReleaseStep(), before.getReleaseStep() * 44100.0f / 96000.0f);
    // Back at 44100 every step must equal the original bit for bit, and sustain, peak and stage
    // must be untouched.
    env.setSampleRate(44100);
    EXPECT_EQ(env.getAttackStep(), before.getAttackStep());
    EXPECT_EQ(env.getDecayStep(), before.getDecayStep());
    EXPECT_EQ(env.getReleaseStep(), before.getReleaseStep());
    EXPECT_EQ(env.getSustain(), 0.3f);
    EXPECT_EQ(env.getPeak(), 0.9f);
    EXPECT_EQ(env.getStage(), EnvStage::Attack);
}

// Straight transcription of one tick with both clamps on every stage, for comparison.
float referenceTick(Envelope &e) {
    // Reads only through getters and writes back through EnvelopeProbe. Idle and Sustain fall to
    // the default case and keep their level.
    EnvStage stage = e.getStage();
    float level = e.getLevel();
    switch (stage) {
    case EnvStage::Attack:
        level += e.getAttackStep();
        if (level >= e.getPeak()) {
            stage = EnvStage::Decay;
            level = e.getPeak();
        }
        break;
    case EnvStage::Decay:
        level -= e.getDecayStep();
        if (level <= e.getDecayTarget()) {
            stage = EnvStage::Sustain;
            level = e.getDecayTarget();
        }
        break;
    case EnvStage::Release:
        level -= e.getReleaseStep();
        if (level <= 0.0f) {
            level = 0.0f;
            stage = EnvStage::Idle;
        }
        break;
    default:
        break;
    }
    // The final clamp bounds the level in every stage, including those the switch leaves
    // unchanged.
    if (level < 0.0f)
        level = 0.0f;
    if (level > 1.0f)
        level = 1.0f;
    EnvelopeProbe::setState(e, stage, level);
    return level * (level / 2.0f + 0.5f);
}

TEST(Envelope, MatchesTheReferenceTickOverRandomUse) {
    // The fixed seed makes the sequence repeatable. Actions 0 to 5 make the same call on both
    // envelopes, and 6 and 7 tick 1 to 3000 times. Sustain is drawn from -0.1 to 1.3 and times
    // from 0 ms, so the clamps are reached.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> action(0, 7);
    std::uniform_real_distribution<float> ms(0.0f, 400.0f);
    std::uniform_real_distribution<float> level(-0.1f, 1.3f);
    std::uniform_int_distribution<int> velocity(1, 127);
    std::uniform_int_distribution<int> length(1, 3000);
    Envelope env;
    env.init(44100);
    // A copy, so both envelopes start from identical state and only the tick path differs.
    Envelope ref = env;
    for (int step = 0; step < 3000; ++step) {
        switch (action(random)) {
        case 0: {
            const float v = static_cast<float>(velocity(random)) / 127.0f;
            env.gateOn(v);
            ref.gateOn(v);
            break;
        }
        case 1:
            env.gateOff();
            ref.gateOff();
            break;
        case 2: {
            const float a = ms(random);
            env.setAttack(a);
            ref.setAttack(a);
            break;
        }
        case 3: {
            const float d = ms(random);
            env.setDecay(d);
            ref.setDecay(d);
            break;
        }
        case 4: {
            const float s = level(random);
            env.setSustain(s);
            ref.setSustain(s);
            break;
        }
        case 5: {
            const float r = ms(random);
            env.setRelease(r);
            ref.setRelease(r);
            break;
        }
        default: {
            const int n = length(random);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(env.tick(), referenceTick(ref)) << "step " << step << ", tick " << i;
            ASSERT_EQ(env.getStage(), ref.getStage());
            break;
        }
        }
    }
}

// A note held for `hold` samples and released, rendered in chunks of `chunk` by tickRun (or
// advance) and by tick alone: every output, the level and the stage must agree bit for bit,
// across chunk ends that fall inside a stage and on its last tick.
struct RunCase {
    int rate;
    float attackMs, decayMs, sustain, releaseMs, velocity;
    int hold, chunk;
    // Passed to tickRun. The reference also stops at Idle, but only in the tickRun mode.
    bool stopAtIdle;
};

// At 8000 Hz a 1 ms attack is 8 ticks and a 50 ms decay is 400, so hold 10 releases during the
// decay. Sustain 1.3 and 0.01 reach both sustain clamps. Chunks of 1 to 128 end both inside stages
// and on their last tick.
const RunCase kRunCases[] = {
    {44100, 10.0f, 20.0f, 0.5f, 30.0f, 1.0f, 2000, 128, true},
    {44100, 10.0f, 20.0f, 0.5f, 30.0f, 1.0f, 2000, 1, true},
    {44100, 1.0f, 1.0f, 0.01f, 1.0f, 0.3f, 200, 7, true},
    {44100, 3.3f, 7.7f, 0.9f, 5.1f, 0.5f, 900, 44, false},
    {48000, 250.0f, 400.0f, 0.2f, 120.0f, 0.8f, 30000, 128, true},
    {96000, 2.0f, 2.0f, 1.0f, 2.0f, 1.0f, 700, 3, false},
    {22050, 5.0f, 1.0f, 1.3f, 9.0f, 0.05f, 300, 25, true},
    {8000, 1.0f, 50.0f, 0.6f, 1.0f, 0.7f, 10, 128, true},
    // Steps of 1/256, 1/256 and 1/128: each stage lands exactly on its end level.
    {25600, 10.0f, 5.0f, 0.5f, 2.5f, 1.0f, 1000, 16, true},
    {25600, 10.0f, 5.0f, 0.5f, 2.5f, 1.0f, 1000, 13, false},
};

TEST(Envelope, RunsMatchTickBitForBit) {
    for (const RunCase &c : kRunCases) {
        for (int mode = 0; mode < 2; ++mode) {
            // Mode 0 checks the outputs and count that tickRun returns. Mode 1 checks advance,
            // which returns nothing, so only the level and stage are compared.
            const bool withOutput = mode == 0;
            SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", chunk " << c.chunk
                                            << (withOutput ? ", tickRun" : ", advance"));
            Envelope run;
            run.init(c.rate);
            run.setAttack(c.attackMs);
            run.setDecay(c.decayMs);
            run.setSustain(c.sustain);
            run.setRelease(c.releaseMs);
            run.gateOn(c.velocity);
            Envelope ref = run;
            const bool stop = withOutput && c.stopAtIdle;
            std::vector<float> out(static_cast<size_t>(c.chunk));
            int done = 0;
            bool released = false;
            // Renders four holds: the held note, then the release and any Idle time after it.
            while (done < c.hold * 4) {
                if (!released && done >= c.hold) {
                    run.gateOff();
                    ref.gateOff();
                    released = true;
                }
                // The chunk is cut at the hold so gateOff falls exactly on sample `hold`. For
                // example, with hold 200 and chunk 7, 28 chunks reach 196 and the 29th is 4
                // samples.
                int n = c.chunk;
                if (!released && done + n > c.hold)
                    n = c.hold - done;
                int expected = 0;
                std::vector<float> want;
                // The reference ticks one sample at a time. The count it reaches is what tickRun
                // must return.
                while (expected < n && !(stop && ref.getStage() == EnvStage::Idle)) {
                    want.push_back(ref.tick());
                    ++expected;
                }
                int got = n;
                if (withOutput)
                    got = run.tickRun(out.data(), n, c.stopAtIdle);
                else
                    run.advance(n);
                ASSERT_EQ(got, expected) << "at " << done;
                for (int k = 0; withOutput && k < got; ++k)
                    ASSERT_EQ(out[static_cast<size_t>(k)], want[static_cast<size_t>(k)])
                        << "at " << done + k;
                ASSERT_EQ(run.getLevel(), ref.getLevel()) << "at " << done;
                ASSERT_EQ(run.getStage(), ref.getStage()) << "at " << done;
                // A short count means tickRun stopped at Idle, so nothing is left to render.
                if (got < n)
                    break;
                done += n;
            }
            // Confirms the loop reached the gateOff instead of breaking before it.
            EXPECT_TRUE(released);
        }
    }
}

} // namespace
