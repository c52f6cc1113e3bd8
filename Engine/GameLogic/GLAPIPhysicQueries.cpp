// Facade entries of the world queries: a ray now, a ray queued for the frame's launch, a sphere
// cast and an arc. The game's tagged records are checked by tag and size before any field is
// read; a refused record answers 0 (false) with a line in the raycast channel.
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Physic/PSRaycastMgrBC.h"
#include "Engine/Physic/PSRigidBodyGO.h"
#include "Platform/Os/Log.h"

uint32_t GLAPIPhysic::RayIntersect(const PSRayIntersectionIn& in, PSRayIntersectionOut& out) {
    if (in.uiTag != PSRayIntersectionIn::kTag || in.uiSize < PSRayIntersectionIn::kSize) {
        VK_LOG("raycast", "ray request refused: tag 0x%08X size %u", in.uiTag, in.uiSize);
        return 0;
    }
    if (out.uiTag != PSRayIntersectionOut::kTag || out.uiSize < 72) {
        VK_LOG("raycast", "ray result refused: tag 0x%08X size %u", out.uiTag, out.uiSize);
        return 0;
    }
    if (!gpRaycastMgrPtr) return 0;
    PSRayIntersectIn req;
    PSRaycastMgrBC::FromRecord(in, req);
    PSRigidBody* body = nullptr;
    if (in.uiFlags & PSRayIntersectIn::kFlag_BodyCache) {
        GOGameObj* owner = PSRaycastMgrBC::ResolveRequester(in.hRequester, true);
        if (owner) body = owner->GetPhysic();
    }
    PSRayIntersectOut res;
    const RayIntersectResults_e r = gpRaycastMgrPtr->TestRayIntersection(req, res, body);
    if (r != kRayResult_None) {
        out.vPoint = res.vPoint;
        out.vNormal = res.vNormal;
        out.hObject = res.hObject;
        out.iPrimitive = res.iPrimitive;
        out.fFraction = res.fFraction;
        out.uiMask = res.uiMask;
        out.hEnvironment = res.hEnvironment;
        out.iMaterial = res.iMaterial;
    } else {
        out.hObject = 0xFFFFFFFFu;
    }
    out.iResult = r;
    return uint32_t(r);
}

uint32_t GLAPIPhysic::RayIntersectRequest(const PSRayIntersectionIn& in) {
    return gpRaycastMgrPtr ? gpRaycastMgrPtr->QueueRequest(in) : 0;
}

uint32_t GLAPIPhysic::SphereCast(const PSSphereCastIn& in) {
    if (!gpRaycastMgrPtr) return 0;
    PSSphereCastIn q = in;
    return gpRaycastMgrPtr->TestSphereCast(q);
}

bool GLAPIPhysic::TestArcCircleCollision(const TestArcCircleCollisionInputData& in, float& fraction, BUVector3& point) {
    return gpRaycastMgrPtr && gpRaycastMgrPtr->TestArcCircleCollision(in, fraction, point);
}
