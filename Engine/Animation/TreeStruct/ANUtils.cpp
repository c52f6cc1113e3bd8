// Skeleton and pose helpers.
#include "Engine/Animation/TreeStruct/ANUtils.h"

#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Resources/RZHierarchy.h"

uint32_t ANUtils::FindChild(const ANAnimationHandler& handler, uint32_t bone, uint32_t start) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!h) return 255;
    for (uint32_t i = start == 0xFFFFFFFFu ? bone + 1 : start; i < h->GetBoneCount(); ++i) {
        if (h->GetBones()[i].iParent == int32_t(bone)) return i;
    }
    return 255;
}

namespace {
// Model-space rest position of a bone (translation row of its bind matrix chain).
BUVector3 RestPosition(const RZHierarchy& h, uint32_t bone) {
    BUMatrix m;
    h.GetBones()[bone].mInverseBind.Invert(m);
    return m.GetPosition();
}
}  // namespace

uint32_t ANUtils::FindAxisInChildDirection(const ANAnimationHandler& handler, uint32_t bone, uint32_t child) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!h || bone >= h->GetBoneCount() || child >= h->GetBoneCount()) return 0;
    const BUVector3 a = RestPosition(*h, bone), b = RestPosition(*h, child);
    BUVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    const float len = std::sqrt(d.Dot(d));
    if (len > 0.0f) d = BUVector3(d.x / len, d.y / len, d.z / len);
    BUMatrix rest;
    h->GetBones()[bone].mInverseBind.Invert(rest);
    uint32_t best = 0;
    float bestDot = 0.0f;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const BUVector3 r = rest.GetRow(int(axis));
        const float dot = r.Dot(d);
        if (dot > bestDot) {
            bestDot = dot;
            best = axis;
        }
    }
    return best;
}

void ANUtils::ProjectOnPlane(const BUVector3& v, const BUVector3& n, BUVector3& inPlane, BUVector3& normalPart) {
    const float d = v.Dot(n);
    normalPart = BUVector3(n.x * d, n.y * d, n.z * d);
    inPlane = BUVector3(v.x - normalPart.x, v.y - normalPart.y, v.z - normalPart.z);
}

bool ANUtils::FillBufferWithAnim(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim, float time) {
    return ANAnimationKF::FillBuffer(handler, buffer, anim, time) != 0;
}

void ANUtils::FillBufferWithCurrentBonePos(const ANAnimationHandler& handler, ANAnimBuffer& buffer) {
    Buffer::ResetToModel(handler, &buffer);
}
