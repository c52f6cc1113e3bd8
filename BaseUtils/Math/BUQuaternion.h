// Rotation quaternion x, y, z, w (w the scalar part).
#pragma once

#include "BaseUtils/Math/BUVector3.h"

class BUQuaternion {
public:
    // Leaves the components as they are (BUQuaternion{} zeroes them).
    BUQuaternion() = default;
    BUQuaternion(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    // Hamilton product this x b.
    BUQuaternion operator*(const BUQuaternion& b) const {
        return BUQuaternion(w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                            w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z);
    }
    bool operator==(const BUQuaternion& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }

    float Dot(const BUQuaternion& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }

    // out = q (v, 0) conj(q): v rotated, for a unit quaternion. out may be v.
    void Rotate(BUVector3& out, const BUVector3& v) const;

    // Interpolates from this (t = 0) to b (t = 1) the short way round; nearly equal
    // quaternions are mixed linearly. w is clamped to [-1, 1]; the result is not
    // renormalised. out may be this or b.
    void Slerp(BUQuaternion& out, const BUQuaternion& b, float t) const;

    // Sets the rotation that turns the unit vector from onto the unit vector to; opposite
    // vectors give a half turn about y.
    void ShortestArcQuat(const BUVector3& from, const BUVector3& to);

    float x, y, z, w;
};
