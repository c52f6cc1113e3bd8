// The platform's table sine and cosine: 256 steps per turn, linear between table entries.
#pragma once

namespace platform {

// Index units per radian (256 / 2 pi).
constexpr float kSinCosIdxPerRadian = 40.74366543152521f;

// Sine and cosine of an angle given in index units (256 per turn), from a 256-entry table
// with linear interpolation. Exact at whole multiples of a quarter turn. A non-finite index
// gives NaN. Any thread.
void SinCosFIdx(float* s, float* c, float idx);

}  // namespace platform
