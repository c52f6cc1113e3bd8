// Four-component float vector and colour.
#pragma once

#include "BaseUtils/Math/BUVector4BC.h"

// Adds a constructor, component-wise arithmetic and exact comparison to the four floats that
// BUVector4BC holds.
class BUVector4 : public BUVector4BC {
public:
    // Leaves the components as they are.
    BUVector4() = default;
    // The components are members of the base class, which an initialiser list here cannot name, so
    // the body assigns them.
    BUVector4(float fx, float fy, float fz, float fw) {
        x = fx;
        y = fy;
        z = fz;
        w = fw;
    }

    BUVector4 operator+(const BUVector4& b) const { return BUVector4(x + b.x, y + b.y, z + b.z, w + b.w); }
    BUVector4 operator-(const BUVector4& b) const { return BUVector4(x - b.x, y - b.y, z - b.z, w - b.w); }
    BUVector4 operator*(float s) const { return BUVector4(x * s, y * s, z * s, w * s); }
    // Negates every component.
    BUVector4 operator-() const { return BUVector4(-x, -y, -z, -w); }
    bool operator==(const BUVector4& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
};
