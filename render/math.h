// Numeric helpers shared by the scenes: the float-to-integer rule, a
// rotation matrix from three angles, and the demo's one random generator.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "platform/run_record.h"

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

// The fixed camera of the star and torus, the credits and both comet
// scenes: it looks along world y from 500 units away, with world x to the
// right and world z up the screen: camera (x, y, z) = world (x, z, y + 500).
// Swapping two axes mirrors the picture.
constexpr Matrix kFrontView{{{1.0f, 0.0f, 0.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f, 0.0f},
                             {0.0f, 1.0f, 0.0f, 0.0f},
                             {0.0f, 0.0f, 500.0f, 1.0f}}};

// The next number, 0..32767, of the fixed Mersenne Twister sequence (seeded
// with 4357 on first use; never seeded otherwise). Every run draws the same
// sequence.
int RandomNext();
// The generator's state; its reset is the unseeded state a run starts from.
extern const StateRecord kRandomRecord;
