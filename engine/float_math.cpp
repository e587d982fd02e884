// Correctly rounded double values of exp2, exp, sin and cos, turned into floats the way a cast
// of the C library's double result turns them.
//
// Arithmetic order matters throughout: compiled with -ffp-contract=off (no fused multiply-add),
// SSE doubles; the double-double steps rely on exact round-to-nearest products and sums.
#include "engine/float_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace brumvex {

namespace {

// ---- The halfway test ----------------------------------------------------------------------

// Bound on the fast evaluations' error, in units of the last place of their double result (their
// measured error stays below 2 ulps).
constexpr double kFastErrorUlps = 8.0;

// True when y is within margin of a point halfway between two floats, where rounding to float
// could go either way. Overflow counts: the float above FLT_MAX is taken as 2^128.
bool nearFloatTie(double y, double margin) {
    const double twoTo128 = 340282366920938463463374607431768211456.0;
    const float f = static_cast<float>(y);
    double here = static_cast<double>(f);
    if (std::isinf(f))
        here = f > 0.0f ? twoTo128 : -twoTo128;
    if (y == here)
        return false;
    const float toward =
        y > here ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    const float nextFloat = std::isinf(f) ? (f > 0.0f ? std::numeric_limits<float>::max()
                                                      : -std::numeric_limits<float>::max())
                                          : std::nextafter(f, toward);
    double next = static_cast<double>(nextFloat);
    if (std::isinf(nextFloat))
        next = nextFloat > 0.0f ? twoTo128 : -twoTo128;
    const double halfway = (here + next) * 0.5; // exact: both are floats
    return std::fabs(y - halfway) <= margin;
}

double ulpOf(double y) {
    const double a = std::fabs(y);
    if (!(a > 0.0) || std::isinf(a))
        return std::numeric_limits<double>::denorm_min();
    return std::nextafter(a, std::numeric_limits<double>::infinity()) - a;
}

// The same test on the bits alone where the float is normal: a tie between two floats of the
// binade has its 29 bits below float precision at 1000...0, and the distance from that pattern
// counts double ulps. Elsewhere (subnormal floats, zero, overflow) the general test decides.
bool decidedFast(double y) {
    uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    // Doubles from 2^-126 up to the largest finite float's binade (2^127).
    if (exponent >= 1023 - 126 && exponent <= 1023 + 127) {
        const int64_t low = static_cast<int64_t>(bits & ((uint64_t{1} << 29) - 1));
        const int64_t distance = low - (int64_t{1} << 28);
        return distance > static_cast<int64_t>(kFastErrorUlps) ||
               distance < -static_cast<int64_t>(kFastErrorUlps);
    }
    return !nearFloatTie(y, kFastErrorUlps * ulpOf(y));
}

// Round to the nearest integer, ties to even, as nearbyint does under the default rounding mode,
// without a library call: adding and removing 1.5 * 2^52 leaves no fraction bits. |v| < 2^51.
double nearestInteger(double v) {
    const double shifter = 6755399441055744.0; // 1.5 * 2^52
    return (v + shifter) - shifter;
}

// 2^k for |k| <= 1022, exactly, from its bits.
double powerOfTwo(int k) {
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double p;
    std::memcpy(&p, &bits, sizeof p);
    return p;
}

// ---- Double-double arithmetic (value hi + lo, |lo| <= half an ulp of hi) ---------------------

struct Dd {
    double hi;
    double lo;
};

Dd twoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

Dd quickTwoSum(double a, double b) {
    const double s = a + b;
    const double err = b - (s - a);
    return {s, err};
}

// Dekker's split: hi holds the upper 26 bits, so products of halves are exact.
void split(double a, double &hi, double &lo) {
    const double c = 134217729.0 * a; // 2^27 + 1
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

Dd twoProduct(double a, double b) {
    const double p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    const double err = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
    return {p, err};
}

Dd add(Dd a, Dd b) {
    Dd s = twoSum(a.hi, b.hi);
    const Dd t = twoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = quickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return quickTwoSum(s.hi, s.lo);
}

Dd negate(Dd a) {
    return {-a.hi, -a.lo};
}

Dd multiply(Dd a, Dd b) {
    Dd p = twoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return quickTwoSum(p.hi, p.lo);
}

Dd multiply(Dd a, double b) {
    Dd p = twoProduct(a.hi, b);
    p.lo += a.lo * b;
    return quickTwoSum(p.hi, p.lo);
}

Dd divide(Dd a, double b) {
    const double q1 = a.hi / b;
    const Dd p = twoProduct(q1, b);
    Dd s = twoSum(a.hi, -p.hi);
    s.lo -= p.lo;
    s.lo += a.lo;
    const double q2 = (s.hi + s.lo) / b;
    return quickTwoSum(q1, q2);
}

// ln 2 and pi / 2 to about 106 and 160 bits.
constexpr Dd kLn2{6.931471805599452862e-01, 2.319046813846299558e-17};
constexpr double kHalfPi[3] = {1.570796326794896558e+00, 6.123233995736766036e-17,
                               -1.497384904859169777e-33};

// e^r for |r| <= 0.36 by its series, to about 2^-104 relative.
Dd expSeries(Dd r) {
    Dd sum{1.0, 0.0};
    Dd term{1.0, 0.0};
    for (int n = 1; n <= 30; ++n) {
        term = divide(multiply(term, r), static_cast<double>(n));
        sum = add(sum, term);
        if (std::fabs(term.hi) < 1e-36)
            break;
    }
    return sum;
}

// sin r or cos r for |r| <= 0.8 by their series.
Dd sinSeries(Dd r) {
    const Dd r2 = multiply(r, r);
    Dd sum = r;
    Dd term = r;
    for (int n = 3; n <= 41; n += 2) {
        term = negate(divide(multiply(term, r2), static_cast<double>((n - 1) * n)));
        sum = add(sum, term);
        if (std::fabs(term.hi) < 1e-36 * std::fabs(sum.hi))
            break;
    }
    return sum;
}

Dd cosSeries(Dd r) {
    const Dd r2 = multiply(r, r);
    Dd sum{1.0, 0.0};
    Dd term{1.0, 0.0};
    for (int n = 2; n <= 40; n += 2) {
        term = negate(divide(multiply(term, r2), static_cast<double>((n - 1) * n)));
        sum = add(sum, term);
        if (std::fabs(term.hi) < 1e-36)
            break;
    }
    return sum;
}

// The correctly rounded double of hi + lo (hi already is, short of a tie closer than 2^-100).
double roundedDouble(Dd v) {
    return v.hi + v.lo;
}

// ---- exp2 and exp ----------------------------------------------------------------------------

// e^t for |t| <= 0.36 in double: the series to t^13 (remainder below 2^-57 relative).
double expPolynomial(double t) {
    double p = 1.0 / 6227020800.0; // 1/13!
    p = p * t + 1.0 / 479001600.0;
    p = p * t + 1.0 / 39916800.0;
    p = p * t + 1.0 / 3628800.0;
    p = p * t + 1.0 / 362880.0;
    p = p * t + 1.0 / 40320.0;
    p = p * t + 1.0 / 5040.0;
    p = p * t + 1.0 / 720.0;
    p = p * t + 1.0 / 120.0;
    p = p * t + 1.0 / 24.0;
    p = p * t + 1.0 / 6.0;
    p = p * t + 0.5;
    p = p * t + 1.0;
    return p * t + 1.0;
}

// Far outside these bounds the float result is 0 or infinite whatever the rounding; clamping
// keeps the exponent arithmetic in range.
float clampExponent(float x, float lo, float hi) {
    return x < lo ? lo : x > hi ? hi : x;
}

// Precondition for these: |x| <= 160, so every scale is a normal double and its product exact.
double exp2Fast(float x) {
    const double k = nearestInteger(static_cast<double>(x));
    const double f = static_cast<double>(x) - k; // exact, |f| <= 0.5
    return expPolynomial(f * kLn2.hi) * powerOfTwo(static_cast<int>(k));
}

double exp2Slow(float x) {
    const double k = nearestInteger(static_cast<double>(x));
    const double f = static_cast<double>(x) - k;
    return roundedDouble(expSeries(multiply(kLn2, f))) * powerOfTwo(static_cast<int>(k));
}

// ln 2 in two parts, the first with its low 21 bits clear, so k * kLn2Hi is exact for |k| < 2^20.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

double expFast(float x) {
    const double xd = static_cast<double>(x);
    const double k = nearestInteger(xd * 1.4426950408889634);
    const double r = (xd - k * kLn2Hi) - k * kLn2Lo;
    return expPolynomial(r) * powerOfTwo(static_cast<int>(k));
}

double expSlow(float x) {
    const double xd = static_cast<double>(x);
    const double k = nearestInteger(xd * 1.4426950408889634);
    const Dd r = add(Dd{xd, 0.0}, negate(multiply(kLn2, k)));
    return roundedDouble(expSeries(r)) * powerOfTwo(static_cast<int>(k));
}

// ---- sin and cos -----------------------------------------------------------------------------

// pi / 2 in three parts of 33 bits and the rest, so that k times each of the first two is exact.
constexpr double kPio2Part1 = 1.57079632673412561417e+00;
constexpr double kPio2Part2 = 6.07710050630396597660e-11;
constexpr double kPio2Part3 = 2.02226624879595063154e-21;

double sinPolynomial(double r) {
    const double r2 = r * r;
    double p = -1.0 / 121645100408832000.0; // -1/19!
    p = p * r2 + 1.0 / 355687428096000.0;
    p = p * r2 - 1.0 / 1307674368000.0;
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    return r + (r * r2) * p;
}

double cosPolynomial(double r) {
    const double r2 = r * r;
    double p = 1.0 / 2432902008176640000.0; // 1/20!
    p = p * r2 - 1.0 / 6402373705728000.0;
    p = p * r2 + 1.0 / 20922789888000.0;
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    return 1.0 + r2 * (p * r2 - 0.5);
}

constexpr float kMaxTrigArgument = 64.0f;

// x = k pi/2 + r with |r| <= pi/4: the quadrant k mod 4 picks the function and its sign.
int quadrantOf(float x, double &r) {
    const double xd = static_cast<double>(x);
    const double k = nearestInteger(xd * 0.63661977236758134);
    r = ((xd - k * kPio2Part1) - k * kPio2Part2) - k * kPio2Part3;
    return static_cast<int>(k) & 3;
}

int quadrantOf(float x, Dd &r) {
    const double xd = static_cast<double>(x);
    const double k = nearestInteger(xd * 0.63661977236758134);
    r = Dd{xd, 0.0};
    for (double part : kHalfPi)
        r = add(r, negate(twoProduct(k, part)));
    return static_cast<int>(k) & 3;
}

// sine = true for sin x, false for cos x.
double trigFast(float x, bool sine) {
    double r;
    const int q = quadrantOf(x, r);
    const int shifted = sine ? q : (q + 1) & 3;
    switch (shifted) {
    case 0:
        return sinPolynomial(r);
    case 1:
        return cosPolynomial(r);
    case 2:
        return -sinPolynomial(r);
    default:
        return -cosPolynomial(r);
    }
}

double trigSlow(float x, bool sine) {
    Dd r;
    const int q = quadrantOf(x, r);
    const int shifted = sine ? q : (q + 1) & 3;
    switch (shifted) {
    case 0:
        return roundedDouble(sinSeries(r));
    case 1:
        return roundedDouble(cosSeries(r));
    case 2:
        return -roundedDouble(sinSeries(r));
    default:
        return -roundedDouble(cosSeries(r));
    }
}

} // namespace

// Beyond 128 the float is infinite, below -150 it is 0 (2^-150 itself ties to 0).
float floatExp2(float x) {
    if (std::isnan(x))
        return x;
    x = clampExponent(x, -160.0f, 160.0f);
    const double y = exp2Fast(x);
    return static_cast<float>(decidedFast(y) ? y : exp2Slow(x));
}

// Beyond 89 the float is infinite, below -110 it is 0.
float floatExp(float x) {
    if (std::isnan(x))
        return x;
    x = clampExponent(x, -120.0f, 120.0f);
    const double y = expFast(x);
    return static_cast<float>(decidedFast(y) ? y : expSlow(x));
}

float floatSin(float x) {
    if (!(std::fabs(x) <= kMaxTrigArgument))
        return static_cast<float>(std::sin(static_cast<double>(x)));
    const double y = trigFast(x, true);
    return static_cast<float>(decidedFast(y) ? y : trigSlow(x, true));
}

float floatCos(float x) {
    if (!(std::fabs(x) <= kMaxTrigArgument))
        return static_cast<float>(std::cos(static_cast<double>(x)));
    const double y = trigFast(x, false);
    return static_cast<float>(decidedFast(y) ? y : trigSlow(x, false));
}

bool floatExp2IsFast(float x) {
    return std::isnan(x) || decidedFast(exp2Fast(clampExponent(x, -160.0f, 160.0f)));
}

bool floatExpIsFast(float x) {
    return std::isnan(x) || decidedFast(expFast(clampExponent(x, -120.0f, 120.0f)));
}

bool floatSinIsFast(float x) {
    return !(std::fabs(x) <= kMaxTrigArgument) || decidedFast(trigFast(x, true));
}

bool floatCosIsFast(float x) {
    return !(std::fabs(x) <= kMaxTrigArgument) || decidedFast(trigFast(x, false));
}

} // namespace brumvex
