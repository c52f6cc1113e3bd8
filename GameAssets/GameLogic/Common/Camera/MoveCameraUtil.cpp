// Helpers of the move cameras.
#include "GameAssets/GameLogic/Common/Camera/MoveCameraUtil.h"

#include <cmath>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"

namespace movecam {

// Resolves the object, the pose and the obstacle distance that a move camera works from, each
// through an engine interface pointer that is tested before use. The handle from ControlledPlayer
// can go straight to BonePose, which rejects an invalid one, and the position it writes can serve
// as the start of CastRay. No state is kept between calls.
GameObjHandle ControlledPlayer() {
    const GameObjHandle h = PlayerData::GetObjControlled();
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr)) return kInvalidGameObjHandle;
    return h;
}

bool BonePose(GameObjHandle h, uint32_t bone, BXVector3* side, BXVector3* up, BXVector3* at, BXVector3* pos) {
    if (h == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return false;
    // BoneGetNb is a count: with 20 bones, index 19 is read and 20 falls back to the object's
    // pose.
    if (bone != kNoBone && gpAPI3dObj != nullptr && bone < gpAPI3dObj->BoneGetNb(h, nullptr)) {
        gpAPI3dObj->BoneGetWorldPos(h, nullptr, bone, side, up, at, pos);
    } else {
        gpAPIGameObj->GetPos(h, nullptr, side, up, at, pos);
    }
    return true;
}

bool CastRay(const BXVector3& from, const BXVector3& delta, float radius, uint32_t objMask, uint32_t envMask,
             GameObjHandle ignored, float& fraction) {
    // A zero delta has no direction to cast along, so it counts as no hit. On every false return
    // fraction keeps the caller's value.
    if (gpAPIPhysic == nullptr || delta.SquaredLength() <= 0.0f) return false;
    PSRayIntersectionIn in;
    in.vOrigin = from;
    in.vDelta = delta;
    in.fRadius = radius;
    in.uiObjMask = objMask;
    in.uiEnvMask = envMask;
    in.hIgnored = ignored;
    in.hRequester = kGameObjHandle_Self;
    PSRayIntersectionOut out{};
    out.fFraction = 1.0f;
    if (gpAPIPhysic->RayIntersect(in, out) == 0 || !std::isfinite(out.fFraction)) return false;
    fraction = out.fFraction;
    return true;
}

}  // namespace movecam
