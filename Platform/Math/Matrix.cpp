// Plain-code matrix routines; each sum runs k = 0, 1, 2, 3 so results are reproducible.
#include "Platform/Math/Matrix.h"

#include <cstring>

namespace platform {

// Each routine builds its whole result in a local array and copies it to out only at the end. That
// is what lets out be one of the inputs: writing straight to out would overwrite elements that
// later sums or moves still read.
void Mtx44Mult(float out[16], const float a[16], const float b[16]) {
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
        }
    }
    std::memcpy(out, r, sizeof(r));
}

void Mtx44Transpose(float out[16], const float m[16]) {
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) r[j * 4 + i] = m[i * 4 + j];
    }
    std::memcpy(out, r, sizeof(r));
}

void Mtx34Mult(float out[12], const float a[12], const float b[12]) {
    float r[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j];
        }
        // The implied last row of b is (0, 0, 0, 1), so a's fourth column reaches only column 3.
        // With identity 3x3 parts, offsets 5 in a and 2 in b give 2 + 5 = 7.
        r[i * 4 + 3] += a[i * 4 + 3];
    }
    std::memcpy(out, r, sizeof(r));
}

void Mtx34Transpose(float out[12], const float m[12]) {
    float r[12];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r[j * 4 + i] = m[i * 4 + j];
        r[i * 4 + 3] = 0.0f;
    }
    std::memcpy(out, r, sizeof(r));
}

}  // namespace platform
