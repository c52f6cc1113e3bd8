// Axis-aligned box: minimum corner, then maximum corner.
#pragma once

#include "BaseUtils/Math/BUSphere.h"
#include "BaseUtils/Math/BUVector3.h"

class BUAABB {
public:
    BUAABB() = default;
    BUAABB(const BUVector3& lo, const BUVector3& hi) : min(lo), max(hi) {}

    // Grows the box to take in p, axis by axis (a point below the minimum moves the minimum
    // only). The box must start valid, for instance as a single point.
    void InsertPoint(const BUVector3& p) {
        if (p.x < min.x) min.x = p.x;
        else if (p.x > max.x) max.x = p.x;
        if (p.y < min.y) min.y = p.y;
        else if (p.y > max.y) max.y = p.y;
        if (p.z < min.z) min.z = p.z;
        else if (p.z > max.z) max.z = p.z;
    }

    // True when the sphere reaches the box (touching counts).
    bool IntersectWithSphere(const BUSphere& s) const {
        float d2 = 0.0f;
        const float c[3] = {s.center.x, s.center.y, s.center.z};
        const float lo[3] = {min.x, min.y, min.z};
        const float hi[3] = {max.x, max.y, max.z};
        for (int a = 0; a < 3; ++a) {
            if (c[a] < lo[a]) d2 += (lo[a] - c[a]) * (lo[a] - c[a]);
            else if (c[a] > hi[a]) d2 += (c[a] - hi[a]) * (c[a] - hi[a]);
        }
        return d2 <= s.radius * s.radius;
    }

    BUVector3 min;
    BUVector3 max;
};
