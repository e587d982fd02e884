// The parameters as LV2 control ports: each port carries its parameter's natural value (ms, Hz,
// semitones, cents, Q, a choice index, or the amount itself), converted to and from the
// instrument's normalised value through the one parameter table.
#ifndef BRUMVEX_LV2_PORT_MAPPING_H
#define BRUMVEX_LV2_PORT_MAPPING_H

#include "instrument/parameter_table.h"

namespace brumvex {

// What a port's value is measured in, as the plug-in's description names it.
enum class PortUnit { Coefficient, Milliseconds, Hertz, Semitones, Cents, Q, Choice };

struct PortRange {
    float minimum; // the row's natural minimum, the natural value of normalised 0
    float maximum; // the row's natural maximum, the natural value of normalised 1
    PortUnit unit;
    bool integer;     // whole numbers only
    bool enumeration; // a choice among named entries (the LFO targets, the waveforms)
    int choices;      // the number of entries of an enumeration, else 0
};

// Parameter index's port: its range and unit (index within 0..kNumParams-1).
PortRange portRange(int index);

// Room for any port symbol and its terminator.
constexpr int kPortSymbolBytes = 32;

// The port symbol of parameter index: its whole name in lower case, words joined by '_'
// ("OSC1 Fine Tune" is "osc1_fine_tune"). symbol has room for kPortSymbolBytes bytes. Hosts keep
// symbols in sessions and presets: they must never change.
void portSymbol(int index, char *symbol);

// The normalised value of port value x: the table's inverse of the natural value, with x first
// brought into the port's range and, for whole-number ports, to the nearest whole number.
// Not finite: the port's minimum.
float normalisedFromPort(int index, float x);

// The port value that stands for normalised value v: its natural value when that maps back to
// v exactly, else the lowest port value in the range that does, found by halving the range
// (normalisedFromPort never decreases); where none does (low Q, where floats of Q are coarser
// than floats of the normalised value; times below the shortest), the natural value itself.
// Allocation-free and bounded (about 32 conversions): the plug-in calls it on its audio thread.
float portValueOf(int index, float v);

// True when portValueOf(index, v) maps back to v exactly.
bool portRoundTrips(int index, float v);

} // namespace brumvex

#endif
