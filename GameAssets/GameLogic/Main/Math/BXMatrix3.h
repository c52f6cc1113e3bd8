// The game's 3x3 float matrix, row-major. As an orientation its rows are the side (X), up (Y)
// and at (Z, forward) axes in world coordinates; vectors are rows multiplied on the left.
#pragma once

#include <cmath>

#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class BXMatrix3 {
public:
    // All nine zero (not the identity).
    BXMatrix3() {}
    BXMatrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
        : row{BXVector3(m0, m1, m2), BXVector3(m3, m4, m5), BXVector3(m6, m7, m8)} {}
    BXMatrix3(const BXVector3& r0, const BXVector3& r1, const BXVector3& r2) : row{r0, r1, r2} {}
    // The facade's nine floats, and back (facade calls taking a matrix take these).
    explicit BXMatrix3(const GLAPIMatrix3& m)
        : row{BXVector3(m.m[0][0], m.m[0][1], m.m[0][2]), BXVector3(m.m[1][0], m.m[1][1], m.m[1][2]),
              BXVector3(m.m[2][0], m.m[2][1], m.m[2][2])} {}
    operator GLAPIMatrix3() const {
        return GLAPIMatrix3{{{row[0].x, row[0].y, row[0].z}, {row[1].x, row[1].y, row[1].z}, {row[2].x, row[2].y, row[2].z}}};
    }

    // Element i of the row-major nine (m0..m8).
    float M(unsigned i) const;
    float M(unsigned r, unsigned c) const { return M(r * 3 + c); }
    bool operator==(const BXMatrix3& b) const { return row[0] == b.row[0] && row[1] == b.row[1] && row[2] == b.row[2]; }

    // Rotation about `axis` (taken as given: a rotation for a unit axis) by `angle`.
    void FromAxisAngle(const BXVector3& axis, float angle);
    void FromYawPitchRoll(float yaw, float pitch, float roll);
    // At exactly `at` (or (0, 0, 1) for a zero vector), up the one closest to `wantedUp`.
    void FromAtAndWantedUp(const BXVector3& at, const BXVector3& wantedUp);
    // Up exactly `up` (or (0, 1, 0) for a zero vector), at the one closest to `wantedAt`.
    void FromUpAndWantedAt(const BXVector3& up, const BXVector3& wantedAt);

    // (row0·v, row1·v, row2·v): a world direction in the frame's local coordinates.
    BXVector3 operator*(const BXVector3& v) const { return BXVector3(row[0] * v, row[1] * v, row[2] * v); }
    // The row-major product this·B.
    BXMatrix3 operator*(const BXMatrix3& b) const;
    // this = thisᵀ·B (for orientations A, B: the R with A·R = B).
    void TransposeMultiply(const BXMatrix3& b);
    // this = this·R with R = FromAxisAngle(axis, angle).
    void Rotate(const BXVector3& axis, float angle);
    void RotateX(float angle);
    void RotateY(float angle);
    // Adjugate / det; a |det| of 1e-6 or less gives the zero matrix.
    void Inverse();
    // The axis and angle in [0, π] of a rotation (see the .cpp for the three angle bands).
    void ToAxisAngle(BXVector3& axis, float& angle) const;
    // From A (t = 0) to B (t = 1) by turning about the axis of Aᵀ·B.
    void Slerp(const BXMatrix3& a, const BXMatrix3& b, float t);
    // As Slerp, but B itself when the turn is under `tolerance`.
    void SlerpWithTolerance(const BXMatrix3& a, const BXMatrix3& b, float t, float tolerance);

    static const BXMatrix3 sZero, sIdentity;

    BXVector3 row[3];
};

static_assert(sizeof(BXMatrix3) == 9 * sizeof(float), "nine floats, row-major");

// v.x·row0 + v.y·row1 + v.z·row2: local coordinates to world.
inline BXVector3 operator*(const BXVector3& v, const BXMatrix3& m) {
    return BXVector3(v.x * m.row[0].x + v.y * m.row[1].x + v.z * m.row[2].x,
                     v.x * m.row[0].y + v.y * m.row[1].y + v.z * m.row[2].y,
                     v.x * m.row[0].z + v.y * m.row[1].z + v.z * m.row[2].z);
}

// Inline: cameras and the hero build and invert frames per object per frame.
// (Built in locals and stored at the end: the inputs may be rows of this matrix, and the rows
// are not reloaded after each store.)
inline void BXMatrix3::FromAtAndWantedUp(const BXVector3& at, const BXVector3& wantedUp) {
    BXVector3 z = at;
    if (z.SquaredLength() == 0.0f) {
        z.Set(0.0f, 0.0f, 1.0f);
    } else {
        z.Normalize();
    }
    BXVector3 x = wantedUp.Cross(z);
    if (x.SquaredLength() == 0.0f) {
        z.GetPerpNormal(x);
    } else {
        x.Normalize();
    }
    row[0] = x;
    row[1] = z.Cross(x);
    row[2] = z;
}

inline void BXMatrix3::Inverse() {
    const float m0 = row[0].x, m1 = row[0].y, m2 = row[0].z;
    const float m3 = row[1].x, m4 = row[1].y, m5 = row[1].z;
    const float m6 = row[2].x, m7 = row[2].y, m8 = row[2].z;
    const float c0 = m4 * m8 - m5 * m7;
    const float c3 = m5 * m6 - m3 * m8;
    const float c6 = m3 * m7 - m4 * m6;
    const float det = m0 * c0 + m1 * c3 + m2 * c6;
    if (std::fabs(det) <= 1e-6f) {
        *this = sZero;
        return;
    }
    // Adjugate / det, through one reciprocal (these run per object per frame).
    const float r = 1.0f / det;
    row[0].Set(c0 * r, (m2 * m7 - m1 * m8) * r, (m1 * m5 - m2 * m4) * r);
    row[1].Set(c3 * r, (m0 * m8 - m2 * m6) * r, (m2 * m3 - m0 * m5) * r);
    row[2].Set(c6 * r, (m1 * m6 - m0 * m7) * r, (m0 * m4 - m1 * m3) * r);
}

