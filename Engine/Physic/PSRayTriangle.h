// The thin-ray/triangle test, inline for the octree walk's inner loop; PSRequestUtils'
// CheckRayIntersectionNoRadius is this test. Its geometry stands apart so the octree walk can
// test its copies of the triangles' planes with the same arithmetic before reading a triangle.
// The ray with a radius writes its hits as this test does.
#pragma once

#include <cmath>
#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSQueryRecords.h"

// Where the ray meets a plane whose normal's dot with the ray's delta is e: false when the ray
// runs within 1e-6 of the plane or meets it behind its origin or beyond t. A ray with a radius
// starts on a plane nearer than the radius.
[[gnu::always_inline]] inline bool PSRayPlaneFraction(const BUVector3& n, float fD, float e, const PSRayIntersectIn& in, float t, float& s) {
    if (std::fabs(e) < 1e-6f) return false;
    const float r = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    const float h = n.Dot(in.vOrigin) + fD;
    if (std::fabs(h) < r)
        s = 0.0f;
    else
        s = h >= 0.0f ? -(h - r) / e : -(h + r) / e;
    return s >= 0.0f && s <= t;
}

// The point where the ray meets a triangle's plane inside its edge planes (grown by the ray's
// radius): false for a miss, else s is the fraction, p the point.
[[gnu::always_inline]] inline bool PSRayTriangleGeometry(const BUVector3& n, float fD, const BUPlane* edges, float e,
                                                          const PSRayIntersectIn& in, float t, float& s, BUVector3& p) {
    if (!PSRayPlaneFraction(n, fD, e, in, t, s)) return false;
    const float r = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    p = in.vOrigin + in.vDelta * s;
    for (int i = 0; i < 3; ++i)
        if (edges[i].normal.Dot(p) + edges[i].d > r) return false;
    return true;
}

// Writes a hit at fraction s and point p on the triangle of normal n (e its dot with the ray's
// delta) as the nearest: t, the result (point, normal facing the ray, the material's mask) and
// the hit's material and normal.
[[gnu::always_inline]] inline void PSRayTriangleWriteHit(PSEnvColMaterial* m, uint32_t mask, const BUVector3& n,
                                                         float e, float s, const BUVector3& p,
                                                         PSRayIntersectOut& out, float& t,
                                                         PSEnvColMaterial*& material, BUVector3& normalRef) {
    t = s;
    out.vPoint = p;
    out.vNormal = e > 0.0f ? -n : n;
    out.iPrimitive = -1;
    out.uiMask = mask;
    out.iMaterial = -1;
    out.hEnvironment = 0xFFFFFFFFu;
    material = m;
    normalRef = n;
}

// The rules a geometric hit must also pass: the back of a one-sided triangle only for a ray that
// asks for back faces, the triangle's material (m) switched on and in the ray's masks. On a pass t and the
// result (point, normal facing the ray, the material's mask) are written.
[[gnu::always_inline]] inline int32_t PSRayTriangleAccept(const PSEnvColTriangle& tri, PSEnvColMaterial* m,
                                                          const BUVector3& n, float e,
                                                          float s, const BUVector3& p, const PSRayIntersectIn& in,
                                                          PSRayIntersectOut& out, float& t,
                                                          PSEnvColMaterial*& material, BUVector3& normalRef) {
    if (e > 0.0f && !(in.uiFlags & PSRayIntersectIn::kFlag_BackFaces) && !(tri.uiFlags & PSEnvColTriangle::kTwoSided))
        return 0;
    if (m && ((m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) || !(m->mAttrib.uiCollisionMask & in.uiEnvMask)))
        return 0;
    const uint32_t mask = m ? m->mAttrib.uiCollisionMask : 0;
    if (mask & in.uiEnvExcludedMask) return 0;
    PSRayTriangleWriteHit(m, mask, n, e, s, p, out, t, material, normalRef);
    return 1;
}

// The ray against one triangle: on a hit nearer than or at t, t and the result are written and
// 1 returned. The back-face rule comes first and the plane before the edges (they read only the
// triangle's first cache line); the material only for triangles the ray crosses. Every test is
// a plain rejection, so any order gives the same answer.
[[gnu::always_inline]] inline int32_t PSRayVsTriangle(const PSEnvColTriangle& tri, const PSRayIntersectIn& in,
                                                      PSRayIntersectOut& out, float& t, PSEnvColMaterial*& material,
                                                      BUVector3& normalRef) {
    const BUVector3& n = tri.vNormal;
    const float e = n.Dot(in.vDelta);
    if (e > 0.0f && !(in.uiFlags & PSRayIntersectIn::kFlag_BackFaces) && !(tri.uiFlags & PSEnvColTriangle::kTwoSided))
        return 0;
    float s;
    BUVector3 p;
    if (!PSRayTriangleGeometry(n, tri.fD, tri.aEdgePlanes, e, in, t, s, p)) return 0;
    return PSRayTriangleAccept(tri, tri.pMaterial, n, e, s, p, in, out, t, material, normalRef);
}
