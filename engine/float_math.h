// The engine's four transcendental steps as float-in, float-out functions of our own, so that its
// numbers depend neither on the platform nor on the C library's version.
//
// Each gives exactly static_cast<float>(f(static_cast<double>(x))) with f rounded correctly to
// double, which is what glibc's double functions give on every input of these domains (checked
// exhaustively by tools/float_check; C libraries differ from it by an ulp on some inputs).
// A fast double evaluation decides the float unless its value lies within a few double ulps of a
// point halfway between two floats; those rare inputs take a double-double evaluation.
#ifndef BRUMVEX_ENGINE_FLOAT_MATH_H
#define BRUMVEX_ENGINE_FLOAT_MATH_H

namespace brumvex {

// 2 to the power x, for every float x.
float floatExp2(float x);
// e to the power x, for every float x.
float floatExp(float x);
// Sine and cosine of x radians, for |x| <= 64; beyond that the C library's.
float floatSin(float x);
float floatCos(float x);

// The halfway test and the slow path alone, for the checking tool and the tests: true when the
// fast evaluation alone decides the float.
bool floatExp2IsFast(float x);
bool floatExpIsFast(float x);
bool floatSinIsFast(float x);
bool floatCosIsFast(float x);

} // namespace brumvex

#endif
