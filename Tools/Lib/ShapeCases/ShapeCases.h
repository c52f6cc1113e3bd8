// Shape cases shared by shapetest, the shape tests and the shape benchmark: placed shapes, rays
// and primitives with the values each must give.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSQueryRecords.h"

namespace shapecases {

// A rotation of angle radians about an axis (exact sine and cosine), placed at pos.
inline BUMatrix RotAt(BUVector3 axis, float angle, const BUVector3& pos) {
    axis.Normalize();
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    BUMatrix m;
    m.SetIdentity();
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

// One shape of a case: a box (half extents) or a sphere (radius), placed by a frame matrix.
struct ShapeDef {
    bool box;
    BUVector3 half;
    float radius;
    BUMatrix frame;
};

inline ShapeDef Box(const BUVector3& half, const BUMatrix& m) { return {true, half, 0.0f, m}; }
inline ShapeDef Sphere(float r, const BUMatrix& m) { return {false, BUVector3(r, r, r), r, m}; }
inline BUMatrix At(float x, float y, float z) { return RotAt(BUVector3(0, 1, 0), 0.0f, BUVector3(x, y, z)); }

// A placed shape built from its definition (pooled; the caller deletes it).
inline PSShape* Build(const ShapeDef& d, bool normalise = false) {
    BUFrame f;
    f.mMatrix = d.frame;
    f.mLocalMatrix.SetIdentity();
    BUMatrix id;
    id.SetIdentity();
    PSShape* s;
    if (d.box) {
        PSColBox* b = new PSColBox;
        b->SetHalfExtents(d.half);
        s = b;
    } else {
        PSColSphere* sp = new PSColSphere;
        sp->SetRadius(d.radius);
        s = sp;
    }
    s->PrecalcData(&f, nullptr, id, normalise);
    return s;
}

enum class Kind { Pair, Ray, Prim };

struct Case {
    const char* name;
    Kind kind;
    ShapeDef a;  // pair: first shape; ray and prim: the shape
    ShapeDef b;  // pair: second shape
    float threshold;
    PSRayIntersectIn ray;
    // Expected: contacts (pairs) or hit/miss with t (rays); for prims the world AABB.
    int contacts;
    bool hit;
    float t;
    BUVector3 expectPoint, expectNormal;
    float expectDistance;
};

inline PSRayIntersectIn Ray(const BUVector3& o, const BUVector3& d, float r, uint32_t flags) {
    PSRayIntersectIn in;
    in.vOrigin = o;
    in.vDelta = d;
    in.fRadius = r;
    in.uiFlags = flags;
    return in;
}

inline std::vector<Case> AllCases() {
    const float pi = 3.14159265f;
    const BUVector3 h(0.5f, 0.5f, 0.5f);
    const float e = std::sqrt(0.5f);
    std::vector<Case> c;
    PSRayIntersectIn none;
    c.push_back({"box-box-face", Kind::Pair, Box(h, At(0, 0, 0)), Box(h, At(0.9f, 0, 0)), 0.1f, none, 4, true, 0,
                 BUVector3(0.4f, 0.5f, 0.5f), BUVector3(-1, 0, 0), -0.1f});
    c.push_back({"box-box-edge", Kind::Pair, Box(h, RotAt(BUVector3(1, 0, 0), pi / 4, BUVector3(0, 0, 0))),
                 Box(h, RotAt(BUVector3(0, 0, 1), pi / 4, BUVector3(0, 2 * e - 0.05f, 0))), 0.1f, none, 1, true, 0,
                 BUVector3(0, e - 0.05f, 0), BUVector3(0, -1, 0), -0.05f});
    c.push_back({"sphere-sphere-near", Kind::Pair, Sphere(1, At(2.05f, 0, 0)), Sphere(1, At(0, 0, 0)), 0.1f, none, 1,
                 true, 0, BUVector3(1, 0, 0), BUVector3(1, 0, 0), 0.05f});
    c.push_back({"sphere-sphere-far", Kind::Pair, Sphere(1, At(2.2f, 0, 0)), Sphere(1, At(0, 0, 0)), 0.1f, none, 0,
                 false, 0, BUVector3(0, 0, 0), BUVector3(0, 0, 0), 0});
    c.push_back({"sphere-sphere-coincident", Kind::Pair, Sphere(1, At(0, 0, 0)), Sphere(0.5f, At(0, 0, 0)), 0.1f, none,
                 1, true, 0, BUVector3(0, 0.5f, 0), BUVector3(0, 1, 0), -1.5f});
    c.push_back({"sphere-in-box", Kind::Pair, Sphere(0.3f, At(0.1f, 0.2f, 0)), Box(BUVector3(1, 1, 1), At(0, 0, 0)),
                 0.1f, none, 1, true, 0, BUVector3(0.1f, 0.2f, 0), BUVector3(0, 1, 0), -0.3f});
    c.push_back({"ray-box-inside", Kind::Ray, Box(h, RotAt(BUVector3(0, 1, 0), 0.3f, BUVector3(0, 0, 0))),
                 Box(h, At(0, 0, 0)), 0, Ray(BUVector3(0.1f, 0, 0), BUVector3(2, 0, 0), 0, 0), 0, true, 0,
                 BUVector3(0.1f, 0, 0), BUVector3(-std::cos(0.3f), 0, std::sin(0.3f)), 0});
    c.push_back({"ray-sphere-fat", Kind::Ray, Sphere(1, At(0, 0, 0)), Sphere(1, At(0, 0, 0)), 0,
                 Ray(BUVector3(-3, 0, 0), BUVector3(4, 0, 0), 0.5f, 0x200), 0, true, 0.375f, BUVector3(-1, 0, 0),
                 BUVector3(-1, 0, 0), 0});
    BUMatrix scaled = At(1, 2, 3);
    scaled.m[1][1] = 2.0f;
    c.push_back({"prim-scaled-frame", Kind::Prim, Box(h, scaled), Box(h, At(0, 0, 0)), 0, none, 0, true, 0,
                 BUVector3(0.46f, 1.46f, 2.46f), BUVector3(1.54f, 2.54f, 3.54f), 0});
    return c;
}

}  // namespace shapecases
