// The patches the tests and the benchmarks play, by parameter name. Their values are pinned:
// golden renders, expectations and speed figures were made with them.
#ifndef BRUMVEX_TESTS_SUPPORT_PATCHES_H
#define BRUMVEX_TESTS_SUPPORT_PATCHES_H

#include "instrument/patch_values.h"

namespace test_support {

using brumvex::Param;
using brumvex::PatchValues;

// Every unit at work: three oscillators, FM, shaper, filter envelope, both LFOs, chorus.
inline constexpr PatchValues kHeavyPatch = {
    {Param::ChorusDepth, 0.6f},    {Param::ChorusRange, 0.5f},
    {Param::ChorusFreq, 0.4f},     {Param::Lfo1Target, 5.0f / 7}, // osc 1 pitch
    {Param::Lfo1Amount, 0.3f},     {Param::Lfo1Freq, 0.5f},
    {Param::Lfo2Target, 2.0f / 7}, // osc 1 vol
    {Param::Lfo2Amount, 0.4f},     {Param::Lfo2Freq, 0.3f},
    {Param::Attack, 0.1f},         {Param::Decay, 0.4f},
    {Param::Sustain, 0.6f},        {Param::Release, 0.5f},
    {Param::FilterAttack, 0.2f},   {Param::FilterDecay, 0.5f},
    {Param::FilterSustain, 0.4f},  {Param::FilterRelease, 0.5f},
    {Param::FilterEnvAmt, 0.7f},   {Param::FilterRes, 0.6f},
    {Param::FilterFreq, 0.3f},     {Param::Osc1Volume, 0.8f},
    {Param::Osc1Wave, 0.3f}, // sawtooth
    {Param::Osc1Range, 0.5f},      {Param::Osc1Fine, 0.6f},
    {Param::Osc1FmAmount, 0.5f},   {Param::Osc2Volume, 0.7f},
    {Param::Osc2Wave, 0.1f},   // triangle
    {Param::Osc2Range, 0.75f}, // +6 semitones
    {Param::Osc2Fine, 0.4f},       {Param::Osc3Volume, 0.6f},
    {Param::Osc3Wave, 0.8f},   // square20
    {Param::Osc3Range, 0.25f}, // -6 semitones
    {Param::Osc3Fine, 0.55f},      {Param::ShaperAmount, 0.3f},
};

// A plain, fast patch: one sawtooth at full volume, instant attack, full sustain, open filter,
// no chorus, the other oscillators silent and every tuning in the middle.
inline constexpr PatchValues kPlainPatch = {
    {Param::Sustain, 1.0f},   {Param::FilterFreq, 1.0f}, {Param::Osc1Volume, 1.0f},
    {Param::Osc1Wave, 0.3f},  {Param::Osc1Range, 0.5f},  {Param::Osc1Fine, 0.5f},
    {Param::Osc2Range, 0.5f}, {Param::Osc2Fine, 0.5f},   {Param::Osc3Range, 0.5f},
    {Param::Osc3Fine, 0.5f},
};

} // namespace test_support

#endif
