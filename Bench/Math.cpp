// 4x4 matrix multiply and inverse, side by side with a textbook reference (triple loop in
// double, Gauss-Jordan elimination with partial pivoting).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUQuaternion.h"

namespace {

// A set of well-conditioned affine matrices (rotation, scale, position), shared by all runs.
std::vector<BUMatrix> Matrices() {
    std::vector<BUMatrix> out(256);
    for (size_t i = 0; i < out.size(); ++i) {
        BUMatrix& m = out[i];
        m.SetIdentity();
        m.SetYawPitchRoll(0.1f * float(i), 0.07f * float(i), -0.05f * float(i));
        // The scale steps through 17 values from 1.00 to 1.16 (i = 20 gives 1.03), so it never
        // reaches zero and the matrices stay invertible.
        const float s = 1.0f + 0.01f * float(i % 17);
        for (int r = 0; r < 3; ++r) m.SetRow(r, m.GetRow(r) * s);
        m.SetRow(3, BUVector3(float(i), -float(i) * 0.5f, 3.0f));
    }
    return out;
}

// Sums in double and rounds once per element when storing. out must not overlap a or b, since it
// is written while they are still being read.
void ReferenceMultiply(float out[16], const float a[16], const float b[16]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += double(a[i * 4 + k]) * b[k * 4 + j];
            out[i * 4 + j] = float(s);
        }
}

// Reduces the matrix beside an identity until the left half is the identity; the right half is
// then the inverse. Returns false, with out untouched, when a column has no pivot.
bool ReferenceInvert(float out[16], const float in[16]) {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? in[i * 4 + j] : (j - 4 == i ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // Row p holds the largest magnitude left in this column, so zero here means the matrix is
        // singular.
        if (a[p][c] == 0) return false;
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(a[p][j], a[c][j]);
        const double inv = 1.0 / a[c][c];
        for (int j = 0; j < 8; ++j) a[c][j] *= inv;
        // Clears the column above the pivot as well as below it, so no back substitution is
        // needed.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // Kept in a local because the loop below overwrites a[r][c] when j reaches c, and the
            // later columns still need the old factor.
            const double f = a[r][c];
            for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = float(a[i][j + 4]);
    return true;
}

void BM_BUMatrix_Multiply(benchmark::State& state) {
    const std::vector<BUMatrix> ms = Matrices();
    BUMatrix out;
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index over the 256 matrices: i = 255 multiplies matrix 255 by matrix
        // 0.
        ms[i & 255].Multiply(out, ms[(i + 1) & 255]);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_BUMatrix_Multiply);

void BM_Reference_Multiply(benchmark::State& state) {
    const std::vector<BUMatrix> ms = Matrices();
    float out[16];
    size_t i = 0;
    for (auto _ : state) {
        ReferenceMultiply(out, &ms[i & 255].m[0][0], &ms[(i + 1) & 255].m[0][0]);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_Reference_Multiply);

void BM_BUMatrix_Invert(benchmark::State& state) {
    const std::vector<BUMatrix> ms = Matrices();
    BUMatrix out;
    size_t i = 0;
    for (auto _ : state) {
        ms[i & 255].Invert(out);
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_BUMatrix_Invert);

void BM_Reference_Invert(benchmark::State& state) {
    const std::vector<BUMatrix> ms = Matrices();
    float out[16];
    size_t i = 0;
    for (auto _ : state) {
        // The returned flag is kept alive along with the output, so the pivot test stays part of
        // the measured work.
        benchmark::DoNotOptimize(ReferenceInvert(out, &ms[i & 255].m[0][0]));
        benchmark::DoNotOptimize(out);
        ++i;
    }
}
BENCHMARK(BM_Reference_Invert);

}  // namespace
