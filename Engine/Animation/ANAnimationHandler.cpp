// The animation state of an object as the slots and buffers see it.
#include "Engine/Animation/ANAnimationHandler.h"

#include "Engine/Multithread/MTThreadData.h"
#include "Engine/Multithread/MTThreadMgr.h"
#include "Engine/Resources/RZGeometry.h"
#include "Engine/Resources/RZHierarchy.h"

uint32_t ANAnimationHandler::GetBoneCount() const { return pSkeleton ? pSkeleton->GetBoneCount() : 0; }

uint32_t ANAnimationHandler::GetMorphCount() const { return pGeometry ? pGeometry->GetMorphTargetCount() : 0; }

void ANAnimationHandler::MoveByAnimAddDisplacement(const BUVector3& d, const BUQuaternion& r) {
    vMoveDisplacement = BUVector3(vMoveDisplacement.x + d.x, vMoveDisplacement.y + d.y, vMoveDisplacement.z + d.z);
    // A zero vector part passes no rotation on.
    if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f) qMoveRotation = qMoveRotation * r;
}

MMWorkBuffer* ANAnimationHandler::GetWorkBuffer() const {
    if (pWork) return pWork;
    MTThreadData* td = MTThreadMgr::GetCurrentThreadData();
    return td ? &td->mWorkBuffer : nullptr;
}
