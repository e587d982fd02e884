// Port ranges and the conversions between port values and normalised values.
#include "lv2/port_mapping.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brumvex {

// The row gives the natural range, the steps and the selections' entries; the unit is the LV2
// name of the row's own unit.
PortRange portRange(int index) {
    const ParameterInfo &info = kParameterTable[index];
    PortRange range{info.minimum,     info.maximum,           PortUnit::Coefficient,
                    info.isStepped(), info.choiceCount() > 0, info.choiceCount()};
    switch (info.scale) {
    case ParamScale::Amount:
        break;
    case ParamScale::TimeMs:
    case ParamScale::DelayMs:
        range.unit = PortUnit::Milliseconds;
        break;
    case ParamScale::RateHz:
    case ParamScale::CutoffHz:
        range.unit = PortUnit::Hertz;
        break;
    case ParamScale::Target:
    case ParamScale::Wave:
        range.unit = PortUnit::Choice;
        break;
    case ParamScale::Semitones:
        range.unit = PortUnit::Semitones;
        break;
    case ParamScale::Cents:
        range.unit = PortUnit::Cents;
        break;
    case ParamScale::Resonance:
        range.unit = PortUnit::Q;
        break;
    }
    return range;
}

void portSymbol(int index, char *symbol) {
    const char *name = kParameterTable[index].name;
    int n = 0;
    bool gap = false;
    for (const char *c = name; *c != 0; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (!std::isalnum(ch)) {
            gap = n > 0;
            continue;
        }
        // A separator, the character and the terminator must fit.
        if (n + (gap ? 3 : 2) > kPortSymbolBytes)
            break;
        if (gap)
            symbol[n++] = '_';
        gap = false;
        symbol[n++] = static_cast<char>(std::tolower(ch));
    }
    symbol[n] = 0;
}

float normalisedFromPort(int index, float x) {
    const PortRange range = portRange(index);
    if (!std::isfinite(x))
        x = range.minimum;
    x = x < range.minimum ? range.minimum : (x > range.maximum ? range.maximum : x);
    if (range.integer)
        x = std::floor(x + 0.5f);
    return kParameterTable[index].normalisedValue(x);
}

namespace {

// Floats in their order as integers: negative floats below positive ones, -0 beside +0.
int64_t orderOf(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits >= 0 ? int64_t{bits} : -int64_t{bits & 0x7FFFFFFF};
}

float floatOfOrder(int64_t key) {
    const int32_t bits = key >= 0 ? static_cast<int32_t>(key)
                                  : static_cast<int32_t>(static_cast<uint32_t>(-key) | 0x80000000u);
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

} // namespace

float portValueOf(int index, float v) {
    v = clampUnit(v);
    const PortRange range = portRange(index);
    const float natural = kParameterTable[index].naturalValue(v);
    if (normalisedFromPort(index, natural) == v)
        return natural;
    // Every conversion from port values is non-decreasing: the lowest port value that maps to v
    // or above is found by halving the range, float by float (about 32 steps).
    int64_t low = orderOf(range.minimum);
    int64_t high = orderOf(range.maximum);
    if (normalisedFromPort(index, range.maximum) < v)
        return natural;
    while (low < high) {
        const int64_t middle = low + (high - low) / 2;
        if (normalisedFromPort(index, floatOfOrder(middle)) < v)
            low = middle + 1;
        else
            high = middle;
    }
    const float x = floatOfOrder(low);
    return normalisedFromPort(index, x) == v ? x : natural;
}

bool portRoundTrips(int index, float v) {
    return normalisedFromPort(index, portValueOf(index, v)) == v;
}

} // namespace brumvex
