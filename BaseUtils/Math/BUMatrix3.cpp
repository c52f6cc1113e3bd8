// Transpose, products and inverse of the 3x3 matrix.
#include "BaseUtils/Math/BUMatrix3.h"

// Provides the basic algebra of 3x3 matrices for row vectors. Transpose, the matrix product and
// Invert build their result in a local first, so out may overlap an input; scaling works element
// by element and needs no local.
void BUMatrix3::SetIdentity() {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
    }
}

void BUMatrix3::Transpose(BUMatrix3& out) const {
    BUMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) r.m[j][i] = m[i][j];
    }
    out = r;
}

void BUMatrix3::Multiply(BUMatrix3& out, const BUMatrix3& b) const {
    BUMatrix3 r;
    for (int i = 0; i < 3; ++i) {
        // Rows come from b and columns from this, which makes b the left factor.
        for (int j = 0; j < 3; ++j) r.m[i][j] = b.m[i][0] * m[0][j] + b.m[i][1] * m[1][j] + b.m[i][2] * m[2][j];
    }
    out = r;
}

void BUMatrix3::Multiply(BUMatrix3& out, float s) const {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = m[i][j] * s;
    }
}

void BUMatrix3::Invert(BUMatrix3& out) const {
    BUMatrix3 adj;
    adj.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    adj.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    adj.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    adj.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    adj.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    adj.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    adj.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    adj.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    adj.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    // The first row times the first adjugate column gives the determinant. For a diagonal of 2, 4,
    // 5 it is 2 * 20 = 40, and the first inverse element is 20 / 40 = 0.5.
    const float det = m[0][0] * adj.m[0][0] + m[0][1] * adj.m[1][0] + m[0][2] * adj.m[2][0];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = det == 0.0f ? 0.0f : adj.m[i][j] / det;
    }
}
