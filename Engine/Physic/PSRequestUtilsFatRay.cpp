// The ray with a radius against one environment triangle: a sphere of the ray's radius swept
// along the ray.
#include <cmath>

#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/Collision/PSSphereSweep.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRayTriangle.h"
#include "Engine/Physic/PSRequestUtils.h"

int32_t PSRequestUtils::CheckRayIntersectionWithRadius(const PSEnvColTriangle& tri, const PSRayIntersectIn& in,
                                                       PSRayIntersectOut& out, float& t, PSEnvColMaterial*& material,
                                                       BUVector3& normalRef) {
    const BUVector3& n = tri.vNormal;
    const BUVector3& delta = in.vDelta;
    const float e = n.Dot(delta);
    if (e > 0.0f && !(in.uiFlags & PSRayIntersectIn::kFlag_BackFaces) && !(tri.uiFlags & PSEnvColTriangle::kTwoSided))
        return 0;
    const PSEnvColMaterial* m = tri.pMaterial;
    if (m && ((m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) || !(m->mAttrib.uiCollisionMask & in.uiEnvMask)))
        return 0;
    const float r = in.fRadius > 0.0f ? in.fRadius : 0.0f;
    // The request's temporary sphere when it has one, else a sphere of the radius at the origin.
    PSColSphere local;
    const PSColSphere* sphere = nullptr;
    if (in.pTempSphere && in.pTempSphere->GetType() == kCMColPrimType_Sphere) {
        sphere = static_cast<const PSColSphere*>(in.pTempSphere);
    } else {
        BUMatrix at;
        at.SetIdentity();
        at.SetRow(3, in.vOrigin);
        local.SetTransform(at);
        local.SetRadius(r);
        sphere = &local;
    }
    PSCheckColIn cin;
    cin.fRange = t;
    cin.vMotion = delta;
    cin.ucWantPoint = 1;
    PSCheckColOut cout;
    cout.fDepth = 0.0f;
    if (!sphere->CheckEnvCol(&tri, cin, cout)) return 0;
    const float s = cout.fT;
    if (s > t) return 0;
    const uint32_t mask = m ? m->mAttrib.uiCollisionMask : 0;
    if (mask & in.uiEnvExcludedMask) return 0;
    // Of two hits within 0.0001 the triangle facing the ray more squarely wins.
    if (!(t - s > 0.0001f) && material && n.Dot(delta) > normalRef.Dot(delta)) return 0;
    const BUVector3& c = cout.vNormal;
    // A sphere that starts touching the triangle and moves along or away from it is not stopped
    // by it: a ground probe starting level with a low wall's top edge beside it would otherwise
    // stop there at once and read the edge as the ground.
    if (s == 0.0f && c.Dot(delta) > -0.01f * std::sqrt(delta.LengthSq())) return 0;
    const float back = s == 0.0f ? r - cout.fDepth : r;
    BUVector3 p;
    if (in.uiFlags & PSRayIntersectIn::kFlag_SurfaceInRange) {
        p = in.vOrigin + delta * s - c * back;
        const float dd = delta.LengthSq();
        const float u = dd > 0.0f ? (p - in.vOrigin).Dot(delta) / dd : 0.0f;
        if (u < 0.0f || u > 1.0f) return 0;
    } else if (s == 0.0f && (in.uiFlags & PSRayIntersectIn::kFlag_NearestFace)) {
        p = in.vOrigin + c * (cout.fDepth + r);
    } else {
        p = in.vOrigin + delta * s;
        if (in.uiFlags & PSRayIntersectIn::kFlag_SurfacePoint) p -= c * back;
    }
    PSRayTriangleWriteHit(tri.pMaterial, mask, n, e, s, p, out, t, material, normalRef);
    return 1;
}
