// The platform layer of the 4x4 matrix: products, transforms, inversion and rotations on the
// platform's matrix routines and table sine and cosine.
#pragma once

#include "BaseUtils/Math/BUMatrix_BC.h"

class BUMatrix_3ds : public BUMatrix_BC {
public:
    // out = this x b: this applied first, then b. out may be this or b.
    void Multiply(BUMatrix_3ds& out, const BUMatrix_3ds& b) const;

    // (p, 1) . M divided by its fourth component. out may be p.
    void TransformPoint(BUVector3& out, const BUVector3& p) const;

    // v . (upper 3x3 of M): no translation. out may be v.
    void TransformVector(BUVector3& out, const BUVector3& v) const;

    // Full 4x4 inverse by cofactors. A determinant of exactly 0 makes out a copy of this.
    // out may be this.
    void Invert(BUMatrix_3ds& out) const;

    // Turns the axis rows about axis (normalised here) by angle radians, keeping the position;
    // an angle of 0 leaves the matrix bit for bit unchanged. Table sine and cosine.
    void Rotate(const BUVector3& axis, float angle);

    // Keeps the position row and sets the 3x3 part to roll about z, then pitch about x, then
    // yaw about y (radians); the fourth column of rows 0 to 2 becomes 0. Table sine and cosine.
    void SetYawPitchRoll(float yaw, float pitch, float roll);
};
