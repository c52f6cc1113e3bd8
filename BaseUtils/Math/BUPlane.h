// Plane: a point p lies on it when normal . p + d = 0.
#pragma once

#include "BaseUtils/Math/BUVector3.h"

class BUPlane {
public:
    // Leaves the fields as they are.
    BUPlane() = default;
    BUPlane(const BUVector3& n, float fd) : normal(n), d(fd) {}

    // The plane through p with normal n (normalised here).
    void FromPointNormal(const BUVector3& p, const BUVector3& n) {
        normal = n / n.Length();
        d = -normal.Dot(p);
    }
    // Divides the normal and d by the normal's length.
    void Normalize() {
        const float len = normal.Length();
        normal = normal / len;
        d = d / len;
    }
    BUVector3 normal;
    float d;
};
