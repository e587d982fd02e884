// The domains on which the engine uses its own float functions, each with the C library's double
// function whose result, rounded to float, ours must give: float_check proves it over every float
// of each domain, the engine's glibc test over a large sample.
#ifndef BRUMVEX_TOOLS_FLOAT_CHECK_FLOAT_DOMAINS_H
#define BRUMVEX_TOOLS_FLOAT_CHECK_FLOAT_DOMAINS_H

#include <cmath>

#include "engine/float_math.h"

namespace brumvex {

inline double referenceExp2(double x) {
    return std::pow(2.0, x);
}
inline double referenceExp(double x) {
    return std::exp(x);
}
inline double referenceSin(double x) {
    return std::sin(x);
}
inline double referenceCos(double x) {
    return std::cos(x);
}

struct FloatDomain {
    const char *name;
    float (*ours)(float);
    bool (*fast)(float); // true when the fast evaluation alone decides the float
    double (*reference)(double);
    float lo;
    float hi;
    const char *why; // what the engine computes on the domain
};

inline const FloatDomain kFloatDomains[] = {
    {"exp2", floatExp2, floatExp2IsFast, referenceExp2, -64.0f, 64.0f,
     "note exponents (x + 3) / 12: notes, ranges, fine tuning and modulation"},
    {"exp", floatExp, floatExpIsFast, referenceExp, -1024.0f, 1024.0f,
     "shaper curve arguments -(x * g): |x| <= 1, g <= 1001"},
    {"sin", floatSin, floatSinIsFast, referenceSin, 0.0f, 8.0f,
     "filter angles up to pi and LFO table angles up to 2 pi"},
    {"cos", floatCos, floatCosIsFast, referenceCos, 0.0f, 8.0f, "filter angles up to pi"},
};

} // namespace brumvex

#endif
