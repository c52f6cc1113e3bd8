// The single-triangle tests of the world queries (thin ray, sphere overlap), the boxes they use,
// and the cast of one queued ray request.
#include <algorithm>
#include <cmath>
#include <new>

#include "BaseUtils/Math/BUAABB.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameLogic/GLLogicMgrBC.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/Physic/Collision/PSColBox.h"
#include "Engine/Physic/Collision/PSColSphere.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/PSPhysicMgr.h"
#include "Engine/Physic/PSRayTriangle.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "Engine/Physic/PSRigidBodyGO.h"

namespace {

// A material takes part in a query unless it is switched off or shares no bit with the mask.
bool MaterialSkipped(const PSEnvColMaterial* m, uint32_t envMask) {
    // A surface without a material is never skipped, whatever the mask.
    if (!m) return false;
    return (m->mAttrib.uiFlags & PSEnvColAttrib::kFlag_NoCollision) || !(m->mAttrib.uiCollisionMask & envMask);
}

}  // namespace

int32_t PSRequestUtils::CheckRayIntersectionNoRadius(const PSEnvColTriangle& tri, const PSRayIntersectIn& in,
                                                     PSRayIntersectOut& out, float& t, PSEnvColMaterial*& material,
                                                     BUVector3& normalRef) {
    return PSRayVsTriangle(tri, in, out, t, material, normalRef);
}

namespace {

// One environment shape against the ray; on a hit the result names no primitive, material or
// environment (the leaf test fills the last two from the material).
bool RayVsEnvShape(PSShape& shape, PSEnvColMaterial* m, const PSRayIntersectIn& in, PSRayIntersectOut& out, float& t,
                   PSEnvColMaterial*& material, BUVector3& normalRef) {
    // The distance t is passed on by reference, so each shape starts from what the earlier ones
    // left in it. On a miss the material and reference normal keep their values.
    if (!shape.TestColPrimRayIntersection(in, out, t)) return false;
    out.iPrimitive = -1;
    out.uiMask = m ? m->mAttrib.uiCollisionMask : 0;
    out.iMaterial = -1;
    out.hEnvironment = 0xFFFFFFFFu;
    material = m;
    normalRef = out.vNormal;
    return true;
}

// Adds the excluded mask to the usual material rule: one shared bit there rejects the surface even
// if the wanted mask matches. A material mask of 6 with a wanted mask of 2 and an excluded mask of
// 4 is rejected.
bool EnvMaterialPasses(const PSEnvColMaterial* m, const PSRayIntersectIn& in) {
    if (MaterialSkipped(m, in.uiEnvMask)) return false;
    return !(m && (m->mAttrib.uiCollisionMask & in.uiEnvExcludedMask));
}

}  // namespace

// Tests the ray against the single primitives first and the instanced ones after them, and returns
// 1 if something was hit. With the first-contact flag it stops at the first hit in array order,
// which need not be the nearest. A null array counts as empty.
int32_t PSRequestUtils::CheckRayIntersectionEnvColPrim(const PSRayIntersectIn& in, PSRayIntersectOut& out,
                                                       PSEnvColPrim** prims, uint32_t primCount,
                                                       PSEnvColPrimInstances** instances, uint32_t instanceCount,
                                                       float& t, PSEnvColMaterial*& material, BUVector3& normalRef) {
    const bool first = (in.uiFlags & PSRayIntersectIn::kFlag_FirstContact) != 0;
    bool hit = false;
    for (uint32_t i = 0; prims && i < primCount; ++i) {
        PSEnvColPrim* p = prims[i];
        if (!p || !p->pShape || !EnvMaterialPasses(p->pMaterial, in)) continue;
        if (RayVsEnvShape(*p->pShape, p->pMaterial, in, out, t, material, normalRef)) {
            hit = true;
            if (first) return 1;
        }
    }
    // Scratch room for a copy of any shape class that copies itself into given memory.
    alignas(PSColBox) alignas(PSColSphere) unsigned char scratch[std::max(sizeof(PSColBox), sizeof(PSColSphere))];
    BUMatrix identity;
    identity.SetIdentity();
    const BUFrame* frame = gpPhysicMgrPtr ? &gpPhysicMgrPtr->GetIdentityFrame() : nullptr;
    for (uint32_t i = 0; instances && i < instanceCount; ++i) {
        PSEnvColPrimInstances* inst = instances[i];
        const PSEnvColPrim* tmpl = inst ? inst->pPrim : nullptr;
        if (!tmpl || !tmpl->pShape || !EnvMaterialPasses(tmpl->pMaterial, in)) continue;
        // Instances share their template's shape, so a copy is placed instead and the template
        // stays as it was. The copy lives in the scratch buffer, which holds a box or a sphere: a
        // larger class that copies itself into given memory would need a larger buffer.
        PSShape* shape = tmpl->pShape->Copy(nullptr, scratch);
        if (!shape) continue;  // a shape class without a copy of its own
        // Gives the copy the instance's world placement, so it must come before the ray test.
        shape->PrecalcData(frame, &inst->mWorld, identity, false);
        const bool h = RayVsEnvShape(*shape, tmpl->pMaterial, in, out, t, material, normalRef);
        // The copy was built in the buffer and needs its destructor called by hand, before the
        // next pass reuses the memory. That is why the hit is kept in a variable and acted on
        // afterwards.
        shape->~PSShape();
        if (h) {
            hit = true;
            if (first) break;
        }
    }
    return hit ? 1 : 0;
}

// Narrows down in three steps: distance to the plane, distance outside the edges, then the exact
// distance to one edge. The first two need unit normals. Touching at exactly the radius counts as
// a hit.
bool PSRequestUtils::TestSphereVsTriangle(const PSEnvColTriangle& tri, const BUVector3& c, float radius) {
    const float h = tri.vNormal.Dot(c) + tri.fD;
    if (std::fabs(h) > radius) return false;
    const float rr = radius * radius;
    float best = 0.0f;
    int edge = -1;
    for (int i = 0; i < 3; ++i) {
        const float s = tri.aEdgePlanes[i].normal.Dot(c) + tri.aEdgePlanes[i].d;
        if (s > best) {
            // The offset from the edge plane and the height over the triangle make a right angle,
            // so this is the squared distance to the edge's line. With radius 1, height 0.6 and
            // offset 0.9 it is 0.81 + 0.36 = 1.17, which is out of reach.
            if (s * s + h * h > rr) return false;
            best = s;
            edge = i;
        }
    }
    if (edge < 0) return true;  // the centre projects inside the triangle
    const BUVector3& a = tri.av[edge];
    // Edge i runs from vertex i to the next one, and the remainder leads edge 2 back to vertex 0.
    const BUVector3 ab = tri.av[(edge + 1) % 3] - a;
    const float len = ab.LengthSq();
    // Clamping keeps the nearest point on the edge itself, so a value of 1.4 becomes 1 and the
    // corner is measured. An edge of zero length falls back to its first vertex instead of
    // dividing by zero.
    const float u = len > 0.0f ? std::clamp((c - a).Dot(ab) / len, 0.0f, 1.0f) : 0.0f;
    return (a + ab * u - c).LengthSq() <= rr;
}

// The box starts as a point at vertex 0 and grows by the other two, so it needs no artificial
// start limits.
void PSRequestUtils::GetAABB(const PSEnvColTriangle& tri, BUVector3& min, BUVector3& max) {
    min = max = tri.av[0];
    for (int i = 1; i < 3; ++i) {
        min = BUVector3(std::min(min.x, tri.av[i].x), std::min(min.y, tri.av[i].y), std::min(min.z, tri.av[i].z));
        max = BUVector3(std::max(max.x, tri.av[i].x), std::max(max.y, tri.av[i].y), std::max(max.z, tri.av[i].z));
    }
}

// The box around a segment, widened by the same amount on each side; the order of the ends does
// not matter. From (0,0,0) to (4,-2,0) with 0.5 it spans (-0.5,-2.5,-0.5) to (4.5,0.5,0.5).
void PSRequestUtils::FillRaycastVolume(BUAABB& box, const BUVector3& a, const BUVector3& b, float grow) {
    box.min = BUVector3(std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow, std::min(a.z, b.z) - grow);
    box.max = BUVector3(std::max(a.x, b.x) + grow, std::max(a.y, b.y) + grow, std::max(a.z, b.z) + grow);
}

// Casts a queued request and reports to the logic of the object that asked. The requester is
// looked up by handle at this point, and if it or its logic instance is gone, the request is
// dropped without a message.
void PSRequestUtils::ExecuteDelayedRaycast(PSRayIntersectIn& request) {
    GOGameObj* obj = PSRaycastMgrBC::ResolveRequester(request.hRequester, true);
    if (!obj || !obj->GetLogicInstance() || !gpRaycastMgrPtr) return;
    PSRayIntersectOut result;
    const int32_t r = gpRaycastMgrPtr->TestRayIntersection(request, result, obj->GetPhysic());
    PSRayIntersectionOut msg;
    msg.uiRequest = request.uiRequest;
    // A miss is reported too: the message then carries just the request number and otherwise keeps
    // its default values.
    if (r != 0) {
        msg.vPoint = result.vPoint;
        msg.vNormal = result.vNormal;
        msg.hObject = result.hObject;
        msg.iPrimitive = result.iPrimitive;
        msg.fFraction = result.fFraction;
        msg.uiMask = result.uiMask;
        msg.hEnvironment = result.hEnvironment;
        msg.iMaterial = result.iMaterial;
        msg.iResult = r;
    }
    // The message lives on this function's stack, so the receiver has to copy what it wants to
    // keep.
    obj->GetLogicInstance()->SendMessage(kMsg_DelayedRaycastResult, &msg);
}
