// BXMatrix3: orientation builders, products, inverse, axis-angle and interpolation.
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"

#include <cmath>

// Builds, combines and interpolates orientations whose rows are world axes, with vectors
// multiplied from the left, so a product applies its left matrix first. Rotate, RotateX and
// RotateY multiply on the right and so turn the rows about world axes. Both Slerp methods chain
// the rest: TransposeMultiply gives the turn from A to B, ToAxisAngle reads its axis and angle,
// and Rotate applies part of that angle to A.
const BXMatrix3 BXMatrix3::sZero;
const BXMatrix3 BXMatrix3::sIdentity(1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);

namespace {

// π − 0.01: from here on the axis is read from the diagonal.
constexpr float kNearHalfTurn = 3.1315928f;

}  // namespace

float BXMatrix3::M(unsigned i) const {
    const BXVector3& r = row[i / 3];
    switch (i % 3) {
    case 0:
        return r.x;
    case 1:
        return r.y;
    default:
        return r.z;
    }
}

void BXMatrix3::FromAxisAngle(const BXVector3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    row[0].Set(c + t * x * x, t * x * y - s * z, t * x * z + s * y);
    row[1].Set(t * x * y + s * z, c + t * y * y, t * y * z - s * x);
    row[2].Set(t * x * z - s * y, t * y * z + s * x, c + t * z * z);
}

void BXMatrix3::FromYawPitchRoll(float yaw, float pitch, float roll) {
    const float cy = std::cos(yaw);
    const float sy = std::sin(yaw);
    const float cp = std::cos(pitch);
    const float sp = std::sin(pitch);
    const float cr = std::cos(roll);
    const float sr = std::sin(roll);
    row[0].Set(cy * cr + sy * sp * sr, cp * sr, cy * sp * sr - sy * cr);
    row[1].Set(sy * sp * cr - cy * sr, cp * cr, cy * sp * cr + sy * sr);
    // A positive pitch lowers the at row. A yaw of 90 degrees alone gives (1, 0, 0), the opposite
    // way from RotateY, which turns the identity's at row to (-1, 0, 0).
    row[2].Set(sy * cp, -sp, cy * cp);
}

void BXMatrix3::FromUpAndWantedAt(const BXVector3& up, const BXVector3& wantedAt) {
    BXVector3 y = up;
    if (y.SquaredLength() == 0.0f) {
        y.Set(0.0f, 1.0f, 0.0f);
    } else {
        y.Normalize();
    }
    BXVector3 x = y.Cross(wantedAt);
    if (x.SquaredLength() == 0.0f) {
        y.GetPerpNormal(x);
    } else {
        x.Normalize();
    }
    row[0] = x;
    row[1] = y;
    // x and y are perpendicular unit vectors, so this needs no normalizing: up (0, 1, 0) with
    // wanted at (0, 1, 1) gives (0, 0, 1).
    row[2] = x.Cross(y);
}

BXMatrix3 BXMatrix3::operator*(const BXMatrix3& b) const {
    return BXMatrix3(row[0] * b, row[1] * b, row[2] * b);
}

void BXMatrix3::TransposeMultiply(const BXMatrix3& b) {
    // The copy is needed because rows are overwritten while later ones still read A's old columns.
    // b is not copied, so it must not be this matrix.
    const BXMatrix3 a = *this;
    for (unsigned i = 0; i < 3; ++i) {
        // Row i of the result: Σk A[k][i]·B.row[k].
        const float a0 = a.M(0, i);
        const float a1 = a.M(1, i);
        const float a2 = a.M(2, i);
        row[i].Set(a0 * b.row[0].x + a1 * b.row[1].x + a2 * b.row[2].x,
                   a0 * b.row[0].y + a1 * b.row[1].y + a2 * b.row[2].y,
                   a0 * b.row[0].z + a1 * b.row[1].z + a2 * b.row[2].z);
    }
}

void BXMatrix3::Rotate(const BXVector3& axis, float angle) {
    BXMatrix3 r;
    r.FromAxisAngle(axis, angle);
    row[0] = row[0] * r;
    row[1] = row[1] * r;
    row[2] = row[2] * r;
}

void BXMatrix3::RotateX(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const BXMatrix3 r(1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c);
    *this = *this * r;
}

void BXMatrix3::RotateY(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const BXMatrix3 r(c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c);
    *this = *this * r;
}

void BXMatrix3::ToAxisAngle(BXVector3& axis, float& angle) const {
    const float m0 = row[0].x, m1 = row[0].y, m2 = row[0].z;
    const float m3 = row[1].x, m4 = row[1].y, m5 = row[1].z;
    const float m6 = row[2].x, m7 = row[2].y, m8 = row[2].z;
    float cosine = (m0 + m4 + m8 - 1.0f) * 0.5f;
    // Rounding can push the cosine slightly past 1 or -1, where acos would return NaN.
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    angle = std::acos(cosine);
    if (angle <= 0.01f) {
        axis.Set(1.0f, 0.0f, 0.0f);
        return;
    }
    if (angle < kNearHalfTurn) {
        // In FromAxisAngle's layout these differences are 2·sin(angle) times the axis, so
        // normalizing them gives the axis.
        axis.Set(m7 - m5, m2 - m6, m3 - m1);
        if (axis.SquaredLength() > 0.0f) {
            axis.Normalize();
        } else {
            angle = 0.0f;
        }
        return;
    }
    // Near a half turn the antisymmetric part vanishes: read the axis from the diagonal.
    if (m0 >= m4 && m0 >= m8) {
        // At a half turn the root equals 2|x|, and starting from the largest diagonal term keeps
        // the divisor away from 0. For the diagonal (-1, 1, -1) the y branch gives 0.5 · sqrt(4) =
        // 1 and the axis (0, 1, 0).
        const float x = 0.5f * std::sqrt(m0 - m4 - m8 + 1.0f);
        axis.Set(x, m1 * (0.5f / x), m2 * (0.5f / x));
    } else if (m4 >= m8) {
        const float y = 0.5f * std::sqrt(m4 - m0 - m8 + 1.0f);
        axis.Set(m1 * (0.5f / y), y, m5 * (0.5f / y));
    } else {
        const float z = 0.5f * std::sqrt(m8 - m0 - m4 + 1.0f);
        axis.Set(m2 * (0.5f / z), m5 * (0.5f / z), z);
    }
}

void BXMatrix3::Slerp(const BXMatrix3& a, const BXMatrix3& b, float t) {
    // This matrix is not written until the turn has been worked out, so it may itself be a or b.
    BXMatrix3 r = a;
    r.TransposeMultiply(b);
    BXVector3 axis;
    float angle;
    r.ToAxisAngle(axis, angle);
    *this = a;
    Rotate(axis, angle * t);
}

void BXMatrix3::SlerpWithTolerance(const BXMatrix3& a, const BXMatrix3& b, float t, float tolerance) {
    BXMatrix3 r = a;
    r.TransposeMultiply(b);
    BXVector3 axis;
    float angle;
    r.ToAxisAngle(axis, angle);
    // Below the tolerance the result is B whatever t is, even at 0.
    if (std::fabs(angle) < tolerance) {
        *this = b;
        return;
    }
    *this = a;
    Rotate(axis, angle * t);
}
