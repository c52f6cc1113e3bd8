// The platform's matrix products and transposes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Math/Matrix.h"

namespace {

// Fills with repeatable values from -10.00 to 10.00 in steps of 0.01: the hash modulo 2001 gives 0
// to 2000, then 1000 is taken off and the rest divided by 100. Unsigned wrap-around is intended
// here.
void Fill(float* m, int n, unsigned seed) {
    for (int i = 0; i < n; ++i) m[i] = float(int((seed * 2654435761u + i * 40503u) % 2001u) - 1000) / 100.0f;
}

TEST(PlatformMatrix, Mult44MatchesTheDefinitionEvenInPlace) {
    float a[16], b[16], out[16];
    Fill(a, 16, 1);
    Fill(b, 16, 2);
    platform::Mtx44Mult(out, a, b);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double ref = 0;
            // Row-major: row i of a times column j of b, summed in double so the reference adds
            // little rounding of its own.
            for (int k = 0; k < 4; ++k) ref += double(a[i * 4 + k]) * b[k * 4 + j];
            EXPECT_NEAR(out[i * 4 + j], ref, 1e-3) << i << "," << j;
        }
    }
    // The output may be either operand. Both aliased calls must match the separate result bit for
    // bit, so no input may be overwritten before its last use.
    float a2[16];
    std::memcpy(a2, a, sizeof(a));
    platform::Mtx44Mult(a2, a2, b);
    EXPECT_EQ(0, std::memcmp(a2, out, sizeof(out)));
    float b2[16];
    std::memcpy(b2, b, sizeof(b));
    platform::Mtx44Mult(b2, a, b2);
    EXPECT_EQ(0, std::memcmp(b2, out, sizeof(out)));
}

TEST(PlatformMatrix, Mult34HasAnImplicitLastRow) {
    float a[12], b[12], out[12];
    Fill(a, 12, 3);
    Fill(b, 12, 4);
    platform::Mtx34Mult(out, a, b);
    float a4[16] = {}, b4[16] = {}, out4[16];
    std::memcpy(a4, a, sizeof(a));
    std::memcpy(b4, b, sizeof(b));
    // With 0 0 0 1 as last row, the 4x4 product gives the expected 3x4 one.
    a4[15] = b4[15] = 1.0f;
    platform::Mtx44Mult(out4, a4, b4);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(out[i], out4[i]) << i;
}

TEST(PlatformMatrix, Transposes) {
    float m[16], t[16];
    Fill(m, 16, 5);
    platform::Mtx44Transpose(t, m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(t[j * 4 + i], m[i * 4 + j]);
    platform::Mtx44Transpose(m, m);
    EXPECT_EQ(0, std::memcmp(m, t, sizeof(t)));

    float m3[12], t3[12];
    Fill(m3, 12, 6);
    platform::Mtx34Transpose(t3, m3);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(t3[j * 4 + i], m3[i * 4 + j]);
        // The old fourth column would land in a row that a 3x4 matrix does not store, so the new
        // fourth column is zero.
        EXPECT_EQ(t3[i * 4 + 3], 0.0f);
    }
}

}  // namespace
