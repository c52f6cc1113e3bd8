// Placed shapes and a recording manifold for the shape tests.
#pragma once

#include <cmath>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"

namespace test {

// A rotation of angle radians about a unit axis (exact sine and cosine), at pos.
inline BUMatrix RotAt(BUVector3 axis, float angle, const BUVector3& pos) {
    axis.Normalize();
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    BUMatrix m;
    m.SetIdentity();
    // Row-vector convention: rows are the turned axes.
    m.m[0][0] = t * x * x + c;
    m.m[0][1] = t * x * y + s * z;
    m.m[0][2] = t * x * z - s * y;
    m.m[1][0] = t * x * y - s * z;
    m.m[1][1] = t * y * y + c;
    m.m[1][2] = t * y * z + s * x;
    m.m[2][0] = t * x * z + s * y;
    m.m[2][1] = t * y * z - s * x;
    m.m[2][2] = t * z * z + c;
    m.SetRow(3, pos);
    return m;
}

inline BUMatrix At(const BUVector3& pos) { return RotAt(BUVector3(0.0f, 1.0f, 0.0f), 0.0f, pos); }

// A frame whose matrix is m.
inline BUFrame FrameOf(const BUMatrix& m) {
    BUFrame f;
    f.mMatrix = m;
    f.mLocalMatrix.SetIdentity();
    return f;
}

// A box of half extents h placed at m (no frame scale).
inline void Place(PSShape& s, const BUMatrix& m) {
    BUFrame f = FrameOf(m);
    BUMatrix id;
    id.SetIdentity();
    s.PrecalcData(&f, nullptr, id, false);
}

// Creates the shape and primitive pools (the physics manager does it in the engine).
inline void InitShapePools() {
    PSColBox::StaticInit();
    PSColSphere::StaticInit();
    PSObjColPrim::StaticInit();
    PSObjColPrimDynamicData::StaticInit();
}

inline bool Near(const BUVector3& a, const BUVector3& b, float tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace test
