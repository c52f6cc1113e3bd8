// Placed shapes, a recording manifold and environment triangles for the shape and contact tests.
#pragma once

#include <cmath>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSColSweptSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Tools/Lib/ShapeCases/ShapeCases.h"

namespace test {

// A rotation of angle radians about a unit axis, at pos: the shape cases' own.
using shapecases::RotAt;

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
    PSColSweptSphere::StaticInit();
    PSColConvexHull::StaticInit();
    PSColPlane::StaticInit();
    PSObjColPrim::StaticInit();
    PSObjColPrimDynamicData::StaticInit();
}

inline bool Near(const BUVector3& a, const BUVector3& b, float tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

// A triangle with its plane and outward edge planes; the normal is (v1 - v0) x (v2 - v0).
inline PSEnvColTriangle MakeEnvTriangle(const BUVector3& a, const BUVector3& b, const BUVector3& c,
                                        uint32_t flags = 0) {
    return shapecases::EnvTriangle(a, b, c, flags);
}

}  // namespace test
