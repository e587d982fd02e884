// Port ranges and the conversions between port values and normalised values.
#include "lv2/port_mapping.h"

#include <cctype>
#include <cmath>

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
    for (const char *c = name; *c != 0 && n + 2 < kParamTextBytes; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (!std::isalnum(ch)) {
            gap = n > 0;
            continue;
        }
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

float portValueOf(int index, float v) {
    v = clampUnit(v);
    const PortRange range = portRange(index);
    const float natural = kParameterTable[index].naturalValue(v);
    if (normalisedFromPort(index, natural) == v)
        return natural;
    // Nearest first, one float step further each way at a time, never outside the range (where
    // the clamp would map a value back to the bound's normalised value anyway).
    float up = natural;
    float down = natural;
    for (int step = 0; step < kPortNudgeSteps; ++step) {
        up = std::nextafter(up, range.maximum);
        if (normalisedFromPort(index, up) == v)
            return up;
        down = std::nextafter(down, range.minimum);
        if (normalisedFromPort(index, down) == v)
            return down;
    }
    return natural;
}

bool portRoundTrips(int index, float v) {
    return normalisedFromPort(index, portValueOf(index, v)) == v;
}

} // namespace brumvex
