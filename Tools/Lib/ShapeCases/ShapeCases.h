// Shape cases shared by shapetest, the shape tests and the shape benchmark: placed shapes, rays
// and primitives with the values each must give.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "BaseUtils/Math/BUFrame.h"
#include "Engine/Physic/Collision/CMConvexHullDef.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColConvexHull.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSColSweptSphere.h"
#include "Engine/Physic/Collision/PSObjColPrim.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Tools/Lib/colmapwriter/HullWriter.h"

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

// One shape of a case: a box (half extents), a sphere (radius), a capsule (radius and half
// length) or a hull (a cube of half size half.x), placed by a frame matrix.
struct ShapeDef {
    bool box;
    BUVector3 half;
    float radius;
    BUMatrix frame;
    CMColPrimTypes_e type = kCMColPrimType_None;  // None: box or sphere by the flag
    float halfLength = 0.0f;
};

inline ShapeDef Box(const BUVector3& half, const BUMatrix& m) { return {true, half, 0.0f, m}; }
inline ShapeDef Sphere(float r, const BUMatrix& m) { return {false, BUVector3(r, r, r), r, m}; }
inline ShapeDef Capsule(float r, float h, const BUMatrix& m) {
    return {false, BUVector3(r, h + r, r), r, m, kCMColPrimType_SweptSphere, h};
}
inline ShapeDef HullCube(const BUMatrix& m) {
    return {false, BUVector3(0.5f, 0.5f, 0.5f), 0.0f, m, kCMColPrimType_ConvexHull, 0.0f};
}

// The cube hull of half size 0.5 the hull cases share (read once from the hull writer's block).
inline const CMConvexHullDef* CubeHullDef() {
    static PSConvexHullDefData sData;
    static const bool sLoaded = [] {
        const std::vector<uint8_t> b = tools::MakeHullFromPoints(tools::CubePoints(0.5f));
        return sData.LoadBlock(b.data(), b.size(), nullptr);
    }();
    return sLoaded ? &sData.Def() : nullptr;
}

// A triangle with its plane and outward edge planes; the normal is (v1 - v0) x (v2 - v0).
inline PSEnvColTriangle EnvTriangle(const BUVector3& a, const BUVector3& b, const BUVector3& c, uint32_t flags = 0) {
    PSEnvColTriangle t;
    t.av[0] = a;
    t.av[1] = b;
    t.av[2] = c;
    BUVector3 n = (b - a) ^ (c - a);
    n.Normalize();
    t.vNormal = n;
    t.fD = -n.Dot(a);
    for (uint32_t e = 0; e < 3; ++e) {
        BUVector3 m = (t.av[(e + 1) % 3] - t.av[e]) ^ n;
        m.Normalize();
        t.aEdgePlanes[e] = BUPlane(m, -m.Dot(t.av[e]));
    }
    t.uiFlags = flags;
    return t;
}

// The floor triangle of the environment cases: the plane y = 0, facing up, around the origin.
inline PSEnvColTriangle FloorTriangle() {
    return EnvTriangle(BUVector3(-10, 0, -10), BUVector3(0, 0, 20), BUVector3(10, 0, -10));
}

// A small deterministic generator for randomised cases.
struct Lcg {
    uint32_t s = 12345;
    float Next() {
        s = s * 1664525u + 1013904223u;
        return float(s >> 8) / 16777216.0f;
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
};

inline BUMatrix At(float x, float y, float z) { return RotAt(BUVector3(0, 1, 0), 0.0f, BUVector3(x, y, z)); }
// A random rotation about a random axis, placed at pos.
inline BUMatrix RandomPose(Lcg& r, const BUVector3& pos) {
    BUVector3 axis(r.Range(-1, 1), r.Range(-1, 1), r.Range(-1, 1));
    if (axis.LengthSq() < 1e-4f) axis = BUVector3(0, 1, 0);
    axis.Normalize();
    return RotAt(axis, r.Range(0, 6.2831853f), pos);
}

// A placed shape built from its definition (pooled; the caller deletes it).
inline PSShape* Build(const ShapeDef& d, bool normalise = false) {
    BUFrame f;
    f.mMatrix = d.frame;
    f.mLocalMatrix.SetIdentity();
    BUMatrix id;
    id.SetIdentity();
    PSShape* s;
    if (d.type == kCMColPrimType_SweptSphere) {
        PSColSweptSphere* c = new PSColSweptSphere;
        c->SetRadiusAndHalfLength(d.radius, d.halfLength);
        s = c;
    } else if (d.type == kCMColPrimType_ConvexHull) {
        PSColConvexHull* h = new PSColConvexHull;
        h->SetHullDef(CubeHullDef());
        h->InitVerticesData();
        s = h;
    } else if (d.box) {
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

// Pair: shape a tested against b; Ray: the ray against a; Prim: a's world box on its frame;
// Env: a against the floor triangle.
enum class Kind { Pair, Ray, Prim, Env };

struct Case {
    const char* name;
    Kind kind;
    ShapeDef a;  // pair: first shape; ray and prim: the shape
    ShapeDef b;  // pair: second shape
    float threshold;
    PSRayIntersectIn ray;
    // Expected: contacts (pairs) or hit/miss with t (rays); for prims the world AABB. A NaN
    // expected point is not checked (the convex pair test's point may lie anywhere on a face).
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
    const float nan = std::nanf("");
    c.push_back({"capsule-capsule-parallel", Kind::Pair, Capsule(0.3f, 1, At(0, 0, 0)), Capsule(0.3f, 1, At(0.5f, 0, 0)),
                 0.1f, none, 1, true, 0, BUVector3(0.2f, 1, 0), BUVector3(-1, 0, 0), -0.1f});
    c.push_back({"capsule-box", Kind::Pair, Capsule(0.5f, 1, At(0.2f, 2.4f, 0)), Box(BUVector3(1, 1, 1), At(0, 0, 0)),
                 0.1f, none, 1, true, 0, BUVector3(0.2f, 1, 0), BUVector3(0, 1, 0), -0.1f});
    BUMatrix scaled232 = At(1, 2, 3);
    scaled232.m[0][0] = 2.0f;
    scaled232.m[1][1] = 3.0f;
    scaled232.m[2][2] = 2.0f;
    c.push_back({"capsule-scaled", Kind::Prim, Capsule(0.25f, 0.5f, scaled232), Box(h, At(0, 0, 0)), 0, none, 0, true, 0,
                 BUVector3(0.46f, -0.04f, 2.46f), BUVector3(1.54f, 4.04f, 3.54f), 0});
    c.push_back({"hull-box", Kind::Pair, HullCube(At(0, 0, 0)), Box(h, At(0.9f, 0, 0)), 0.1f, none, 1, true, 0,
                 BUVector3(nan, nan, nan), BUVector3(-1, 0, 0), -0.1f});
    c.push_back({"hull-ray-inside", Kind::Ray, HullCube(At(0, 0, 0)), Box(h, At(0, 0, 0)), 0,
                 Ray(BUVector3(0.1f, 0, 0), BUVector3(2, 0, 0), 0, 0), 0, true, 0, BUVector3(0.1f, 0, 0),
                 BUVector3(-1, 0, 0), 0});
    c.push_back({"gjk-far", Kind::Pair, HullCube(At(0, 0, 0)), HullCube(At(3, 0, 0)), 0.1f, none, 0, false, 0,
                 BUVector3(0, 0, 0), BUVector3(0, 0, 0), 0});
    c.push_back({"epa-overlap", Kind::Pair, HullCube(At(0, 0, 0)), HullCube(At(0.7f, 0, 0)), 0.1f, none, 1, true, 0,
                 BUVector3(nan, nan, nan), BUVector3(-1, 0, 0), -0.3f});
    c.push_back({"sphere-on-triangle", Kind::Env, Sphere(0.5f, At(0, 0.4f, 0)), Box(h, At(0, 0, 0)), 0.04f, none, 1,
                 true, 0, BUVector3(0, 0, 0), BUVector3(0, 1, 0), -0.1f});
    c.push_back({"capsule-on-triangle-flat", Kind::Env, Capsule(0.5f, 1, RotAt(BUVector3(0, 0, 1), pi / 2, BUVector3(0, 0.45f, 0))),
                 Box(h, At(0, 0, 0)), 0.04f, none, 2, true, 0, BUVector3(1, 0, 0), BUVector3(0, 1, 0), -0.05f});
    c.push_back({"hull-on-triangle", Kind::Env, HullCube(At(0, 0.49f, 0)), Box(h, At(0, 0, 0)), 0.04f, none, 4, true, 0,
                 BUVector3(0.5f, 0, 0.5f), BUVector3(0, 1, 0), -0.01f});
    return c;
}

}  // namespace shapecases
