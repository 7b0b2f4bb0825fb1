// Numeric helpers shared by the scenes: the float-to-integer rule, a
// rotation matrix from three angles, and the demo's one random generator.
#pragma once

#include <cstdint>

#include "device/device.h"

// Every float-to-integer conversion of the demo: round to nearest, ties to
// even (the default rounding mode), as a 64-bit integer whose low bits the
// caller keeps. 2.5 gives 2 and 3.5 gives 4.
int64_t FloatToInt(float value);

// sin and cos of a float angle, computed in double and rounded to float
// once, as every scene stores them.
float SinF(float x);
float CosF(float x);

// Writes the rotation part (_11.._33) of `m`: about x by a, then about y by
// b, then about z by c, for row vectors (v' = v * m). The other seven
// elements keep what the caller put there. Angles in radians.
void EulerRotation(Matrix* m, float a, float b, float c);

// The next number, 0..32767, of the fixed Mersenne Twister sequence (seeded
// with 4357 on first use; never seeded otherwise). Every run draws the same
// sequence.
int RandomNext();
// Back to the unseeded state (tests, a fresh run).
void ResetRandom();
