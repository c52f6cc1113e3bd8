// The platform's matrix routines: 4x4 and 3x4 products and transposes on row-major floats.
#pragma once

namespace platform {

// out = a x b for row-major 4x4 matrices (out[r][c] = sum over k of a[r][k] * b[k][c]).
// out may be a or b. Any thread.
void Mtx44Mult(float out[16], const float a[16], const float b[16]);

// out = transpose of m. out may be m. Any thread.
void Mtx44Transpose(float out[16], const float m[16]);

// out = a x b for 3x4 matrices (three rows of four) taken as 4x4 with a last row of
// (0, 0, 0, 1). out may be a or b. Any thread.
void Mtx34Mult(float out[12], const float a[12], const float b[12]);

// out = the transposed 3x3 part of m with a fourth column of 0. out may be m. Any thread.
void Mtx34Transpose(float out[12], const float m[12]);

}  // namespace platform
