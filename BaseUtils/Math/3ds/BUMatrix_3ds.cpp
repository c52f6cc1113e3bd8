// Matrix operations that go through the platform's matrix routines and sine/cosine table.
#include "BaseUtils/Math/3ds/BUMatrix_3ds.h"

#include <cstring>

#include "Platform/Math/Matrix.h"
#include "Platform/Math/SinCos.h"

namespace {

// Applies, combines, inverts and rotates 4x4 matrices that hold three axis rows and a position row
// and act on row vectors. Both rotation builders get sine and cosine here, where radians are
// scaled to the table's index unit before the lookup. Rotate turns the axes the matrix already
// holds, while SetYawPitchRoll overwrites them and needs no earlier 3x3 state. The transforms and
// Invert finish reading their inputs before they write out, so an input may also be the output.
void SinCosRadians(float* s, float* c, float angle) { platform::SinCosFIdx(s, c, angle * platform::kSinCosIdxPerRadian); }

}  // namespace

// With row vectors the left factor acts first, so swapping the two inputs would reverse the order
// of application.
void BUMatrix_3ds::Multiply(BUMatrix_3ds& out, const BUMatrix_3ds& b) const {
    platform::Mtx44Mult(&out.m[0][0], &m[0][0], &b.m[0][0]);
}

void BUMatrix_3ds::TransformPoint(BUVector3& out, const BUVector3& p) const {
    const float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    const float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    const float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    // The fourth column yields w. For an affine matrix, with 0, 0, 0, 1 in that column, w is 1 and
    // the division changes nothing; a projection needs it.
    out = BUVector3(x / w, y / w, z / w);
}

void BUMatrix_3ds::TransformVector(BUVector3& out, const BUVector3& v) const {
    out = BUVector3(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                    v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

void BUMatrix_3ds::Invert(BUMatrix_3ds& out) const {
    // Cofactors of the transpose are the adjugate of the matrix itself, so the result comes
    // out in place (Cramer's rule with shared 2x2 products).
    float src[16];
    // Working from a transposed copy also means that writing out cannot disturb the input when out
    // is this.
    platform::Mtx44Transpose(src, &m[0][0]);
    float tmp[12], dst[16];
    // These twelve products pair elements of the last two rows of src. They serve the eight
    // cofactors dst[0] to dst[7], whose third factor comes from the first two rows.
    tmp[0] = src[10] * src[15];
    tmp[1] = src[11] * src[14];
    tmp[2] = src[9] * src[15];
    tmp[3] = src[11] * src[13];
    tmp[4] = src[9] * src[14];
    tmp[5] = src[10] * src[13];
    tmp[6] = src[8] * src[15];
    tmp[7] = src[11] * src[12];
    tmp[8] = src[8] * src[14];
    tmp[9] = src[10] * src[12];
    tmp[10] = src[8] * src[13];
    tmp[11] = src[9] * src[12];
    // Each cofactor takes two statements: the first adds its three positive terms, the second
    // subtracts its three negative ones.
    dst[0] = tmp[0] * src[5] + tmp[3] * src[6] + tmp[4] * src[7];
    dst[0] -= tmp[1] * src[5] + tmp[2] * src[6] + tmp[5] * src[7];
    dst[1] = tmp[1] * src[4] + tmp[6] * src[6] + tmp[9] * src[7];
    dst[1] -= tmp[0] * src[4] + tmp[7] * src[6] + tmp[8] * src[7];
    dst[2] = tmp[2] * src[4] + tmp[7] * src[5] + tmp[10] * src[7];
    dst[2] -= tmp[3] * src[4] + tmp[6] * src[5] + tmp[11] * src[7];
    dst[3] = tmp[5] * src[4] + tmp[8] * src[5] + tmp[11] * src[6];
    dst[3] -= tmp[4] * src[4] + tmp[9] * src[5] + tmp[10] * src[6];
    dst[4] = tmp[1] * src[1] + tmp[2] * src[2] + tmp[5] * src[3];
    dst[4] -= tmp[0] * src[1] + tmp[3] * src[2] + tmp[4] * src[3];
    dst[5] = tmp[0] * src[0] + tmp[7] * src[2] + tmp[8] * src[3];
    dst[5] -= tmp[1] * src[0] + tmp[6] * src[2] + tmp[9] * src[3];
    dst[6] = tmp[3] * src[0] + tmp[6] * src[1] + tmp[11] * src[3];
    dst[6] -= tmp[2] * src[0] + tmp[7] * src[1] + tmp[10] * src[3];
    dst[7] = tmp[4] * src[0] + tmp[9] * src[1] + tmp[10] * src[2];
    dst[7] -= tmp[5] * src[0] + tmp[8] * src[1] + tmp[11] * src[2];
    // The tmp array is refilled with products from the first two rows of src, so dst[0] to dst[7]
    // must be finished before this point.
    tmp[0] = src[2] * src[7];
    tmp[1] = src[3] * src[6];
    tmp[2] = src[1] * src[7];
    tmp[3] = src[3] * src[5];
    tmp[4] = src[1] * src[6];
    tmp[5] = src[2] * src[5];
    tmp[6] = src[0] * src[7];
    tmp[7] = src[3] * src[4];
    tmp[8] = src[0] * src[6];
    tmp[9] = src[2] * src[4];
    tmp[10] = src[0] * src[5];
    tmp[11] = src[1] * src[4];
    dst[8] = tmp[0] * src[13] + tmp[3] * src[14] + tmp[4] * src[15];
    dst[8] -= tmp[1] * src[13] + tmp[2] * src[14] + tmp[5] * src[15];
    dst[9] = tmp[1] * src[12] + tmp[6] * src[14] + tmp[9] * src[15];
    dst[9] -= tmp[0] * src[12] + tmp[7] * src[14] + tmp[8] * src[15];
    dst[10] = tmp[2] * src[12] + tmp[7] * src[13] + tmp[10] * src[15];
    dst[10] -= tmp[3] * src[12] + tmp[6] * src[13] + tmp[11] * src[15];
    dst[11] = tmp[5] * src[12] + tmp[8] * src[13] + tmp[11] * src[14];
    dst[11] -= tmp[4] * src[12] + tmp[9] * src[13] + tmp[10] * src[14];
    dst[12] = tmp[2] * src[10] + tmp[5] * src[11] + tmp[1] * src[9];
    dst[12] -= tmp[4] * src[11] + tmp[0] * src[9] + tmp[3] * src[10];
    dst[13] = tmp[8] * src[11] + tmp[0] * src[8] + tmp[7] * src[10];
    dst[13] -= tmp[6] * src[10] + tmp[9] * src[11] + tmp[1] * src[8];
    dst[14] = tmp[6] * src[9] + tmp[11] * src[11] + tmp[3] * src[8];
    dst[14] -= tmp[10] * src[11] + tmp[2] * src[8] + tmp[7] * src[9];
    dst[15] = tmp[10] * src[10] + tmp[4] * src[8] + tmp[9] * src[9];
    dst[15] -= tmp[8] * src[9] + tmp[11] * src[10] + tmp[5] * src[8];
    // Expansion along the first row of src reuses the cofactors just made. For a diagonal of 2, 2,
    // 2, 1, dst[0] is 4 and det is 8, so the first element of the inverse becomes 4 / 8 = 0.5.
    const float det = src[0] * dst[0] + src[1] * dst[1] + src[2] * dst[2] + src[3] * dst[3];
    // Only an exact zero is caught; a nearly singular matrix goes on and gives very large
    // elements. Callers get no signal that the copy is not an inverse.
    if (det == 0.0f) {
        out = *this;
        return;
    }
    const float inv = 1.0f / det;
    for (int i = 0; i < 16; ++i) (&out.m[0][0])[i] = dst[i] * inv;
}

void BUMatrix_3ds::Rotate(const BUVector3& axis, float angle) {
    // Leaving early avoids the rounding that a multiplication by a near-identity matrix could add.
    if (angle == 0.0f) return;
    BUVector3 a = axis;
    a.Normalize();
    float s, c;
    SinCosRadians(&s, &c, angle);
    const float t = 1.0f - c;
    // Rodrigues' rotation in column-vector form, then transposed into row-vector form.
    const float col[12] = {
        c + t * a.x * a.x,       t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y, 0.0f,
        t * a.x * a.y + s * a.z, c + t * a.y * a.y,       t * a.y * a.z - s * a.x, 0.0f,
        t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, c + t * a.z * a.z,       0.0f,
    };
    float row[12];
    platform::Mtx34Transpose(row, col);
    // Only the 3x3 part of the transposed rows is copied. The rest stays 0 with a 1 in the corner,
    // so the product leaves the fourth column of the axis rows as it was.
    float r[16] = {};
    for (int i = 0; i < 3; ++i) std::memcpy(&r[i * 4], &row[i * 4], 3 * sizeof(float));
    r[15] = 1.0f;
    // The product below would also swing the position row around the origin, so all four of its
    // elements are saved and put back.
    float pos[4];
    std::memcpy(pos, m[3], sizeof(pos));
    // The rotation is the right-hand factor, so the axis is read in the space the matrix maps
    // into, not in its own local axes. About z by a quarter turn, an axis row (1, 0, 0) becomes
    // about (0, 1, 0).
    platform::Mtx44Mult(&m[0][0], &m[0][0], r);
    std::memcpy(m[3], pos, sizeof(pos));
}

void BUMatrix_3ds::SetYawPitchRoll(float yaw, float pitch, float roll) {
    float sy, cy, sp, cp, sr, cr;
    SinCosRadians(&sy, &cy, yaw);
    SinCosRadians(&sp, &cp, pitch);
    SinCosRadians(&sr, &cr, roll);
    // These are the written-out elements of roll x pitch x yaw for row vectors. With yaw a quarter
    // turn and the others 0, row 2 becomes about (1, 0, 0) and row 0 about (0, 0, -1). Any scale
    // held in the old rows is lost.
    m[0][0] = cr * cy + sr * sp * sy;
    m[0][1] = sr * cp;
    m[0][2] = sr * sp * cy - cr * sy;
    m[1][0] = cr * sp * sy - sr * cy;
    m[1][1] = cr * cp;
    m[1][2] = sr * sy + cr * sp * cy;
    m[2][0] = cp * sy;
    m[2][1] = -sp;
    m[2][2] = cp * cy;
    m[0][3] = m[1][3] = m[2][3] = 0.0f;
}
