// Skeleton and pose helpers.
#include "Engine/Animation/TreeStruct/ANUtils.h"

#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Resources/RZHierarchy.h"

namespace {
// Turns bone transforms into matrices and chains them from a bone up to the object and the world.
// Vectors are rows, so a child's matrix stands on the left and each ancestor is multiplied on the
// right. The pose functions read a bone from the buffer if it is written there and else fall back
// to the handler's current bone matrices, or to the bind matrices when it has none; the model
// functions leave the buffer out. The rest finds children and axes from the skeleton and fills
// buffers. Without a skeleton the matrices come out as identity, before any owner or parent matrix
// is applied.
const BUMatrix& CurrentLocal(const ANAnimationHandler& handler, uint32_t bone) {
    return handler.pBoneLocal ? handler.pBoneLocal[bone] : handler.pSkeleton->GetBones()[bone].mBindLocal;
}
}  // namespace

void ANUtils::TransformsToMatrix(const CMTransforms& t, BUMatrix& m) {
    // The quaternion must have unit length, as nothing normalises it here. A quarter turn about z,
    // (0, 0, 0.7071, 0.7071), with scale 1 gives the first row (0, 1, 0): the x axis turns into y.
    const float x = t.qRotation.x, y = t.qRotation.y, z = t.qRotation.z, w = t.qRotation.w;
    const float sx = t.vScale.x, sy = t.vScale.y, sz = t.vScale.z;
    m.m[0][0] = sx * (1 - 2 * (y * y + z * z));
    m.m[0][1] = sx * 2 * (x * y + z * w);
    m.m[0][2] = sx * 2 * (x * z - y * w);
    m.m[0][3] = 0;
    m.m[1][0] = sy * 2 * (x * y - z * w);
    m.m[1][1] = sy * (1 - 2 * (x * x + z * z));
    m.m[1][2] = sy * 2 * (y * z + x * w);
    m.m[1][3] = 0;
    m.m[2][0] = sz * 2 * (x * z + y * w);
    m.m[2][1] = sz * 2 * (y * z - x * w);
    m.m[2][2] = sz * (1 - 2 * (x * x + y * y));
    m.m[2][3] = 0;
    m.m[3][0] = t.vTranslation.x;
    m.m[3][1] = t.vTranslation.y;
    m.m[3][2] = t.vTranslation.z;
    m.m[3][3] = 1;
}

void ANUtils::GetLocalMatrix(const ANAnimationHandler& handler, const ANAnimBuffer& buffer, uint32_t bone, BUMatrix* out) {
    if (!handler.pSkeleton || bone >= handler.GetBoneCount()) {
        out->SetIdentity();
        return;
    }
    // A buffer may hold only some of the bones, so each one is asked for separately.
    if (buffer.IsWritten(bone)) {
        TransformsToMatrix(buffer.Transforms()[bone], *out);
    } else {
        *out = CurrentLocal(handler, bone);
    }
}

void ANUtils::ComputeObjSpaceMatrix(const ANAnimationHandler& handler, const ANAnimBuffer& buffer, uint32_t bone,
                                    BUMatrix* out) {
    GetLocalMatrix(handler, buffer, bone, out);
    // GetLocalMatrix has already set out to identity in this case.
    if (!handler.pSkeleton || bone >= handler.GetBoneCount()) return;
    // Parents come before their children, so the walk ends within the bone count.
    for (int32_t p = handler.pSkeleton->GetBones()[bone].iParent; p >= 0 && uint32_t(p) < bone;
         p = handler.pSkeleton->GetBones()[p].iParent) {
        BUMatrix parent;
        GetLocalMatrix(handler, buffer, uint32_t(p), &parent);
        // For bone 5 under 2 under 0 the result grows as L5, L5 * L2, L5 * L2 * L0. Swapping the
        // factors would apply the ancestors first.
        out->Multiply(*out, parent);
    }
}

void ANUtils::ComputeWorldMatrix(const ANAnimationHandler& handler, const ANAnimBuffer* buffer, uint32_t bone, BUMatrix* out,
                                 const BUMatrix*) {
    // The pose comes from the given buffer, else from the handler's active one, else from the
    // skeleton's current matrices.
    if (!buffer) buffer = handler.pActiveBuffer;
    if (buffer) {
        ComputeObjSpaceMatrix(handler, *buffer, bone, out);
    } else {
        ComputeModelObjSpaceMatrix(handler, bone, false, out);
    }
    // The owner's matrix has to come before the parent's, since it places the object within the
    // parent frame.
    if (handler.pOwnerLocal) out->Multiply(*out, *handler.pOwnerLocal);
    if (handler.pParentWorld) out->Multiply(*out, *handler.pParentWorld);
}

void ANUtils::ComputeModelObjSpaceMatrix(const ANAnimationHandler& handler, uint32_t bone, bool rest, BUMatrix* out) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!h || bone >= h->GetBoneCount()) {
        out->SetIdentity();
        return;
    }
    *out = h->GetBones()[bone].mBindLocal;
    for (int32_t p = h->GetBones()[bone].iParent; p >= 0 && uint32_t(p) < bone; p = h->GetBones()[p].iParent) {
        // Only the ancestors depend on rest; the bone itself enters with its bind matrix either
        // way.
        out->Multiply(*out, rest ? h->GetBones()[p].mBindLocal : CurrentLocal(handler, uint32_t(p)));
    }
}

void ANUtils::ComputeModelWorldMatrix(const ANAnimationHandler& handler, uint32_t bone, bool rest, BUMatrix* out) {
    ComputeModelObjSpaceMatrix(handler, bone, rest, out);
    // Only one of the two matrices is applied here, whereas ComputeWorldMatrix applies both when
    // both are set.
    if (handler.pParentWorld) {
        out->Multiply(*out, *handler.pParentWorld);
    } else if (handler.pOwnerLocal) {
        out->Multiply(*out, *handler.pOwnerLocal);
    }
}

uint32_t ANUtils::FindChild(const ANAnimationHandler& handler, uint32_t bone, uint32_t start) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!h) return 255;
    // Children come after their parent, so the default search can begin at bone + 1. To go on to
    // the next child, pass the last result plus one as start.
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
    // Two bones at the same place leave d at zero; all the dots are then 0 and the result is axis
    // 0.
    if (len > 0.0f) d = BUVector3(d.x / len, d.y / len, d.z / len);
    BUMatrix rest;
    h->GetBones()[bone].mInverseBind.Invert(rest);
    uint32_t best = 0;
    float bestDot = 0.0f;
    for (uint32_t axis = 0; axis < 3; ++axis) {
        const BUVector3 r = rest.GetRow(int(axis));
        const float dot = r.Dot(d);
        // Starting from 0 with a strict comparison, an axis pointing away never wins and a tie
        // keeps the lower index. For an unrotated bone, direction (0, 1, 0) gives axis 1, but (0,
        // -1, 0) gives 0.
        if (dot > bestDot) {
            bestDot = dot;
            best = axis;
        }
    }
    return best;
}

void ANUtils::ProjectOnPlane(const BUVector3& v, const BUVector3& n, BUVector3& inPlane, BUVector3& normalPart) {
    // n must have unit length. With v (3, 4, 0) and n (0, 1, 0), d is 4, normalPart is (0, 4, 0)
    // and inPlane is (3, 0, 0). normalPart must not be the same object as v, which is read again
    // after it is written.
    const float d = v.Dot(n);
    normalPart = BUVector3(n.x * d, n.y * d, n.z * d);
    inPlane = BUVector3(v.x - normalPart.x, v.y - normalPart.y, v.z - normalPart.z);
}

bool ANUtils::FillBufferWithAnim(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim, float time) {
    return ANAnimationKF::FillBuffer(handler, buffer, anim, time) != 0;
}

void ANUtils::FillBufferWithCurrentBonePos(const ANAnimationHandler& handler, ANAnimBuffer& buffer) {
    const RZHierarchy* h = handler.pSkeleton;
    if (!h) return;
    // The smaller count keeps both the buffer and the skeleton within their bounds.
    const uint32_t n = buffer.uiBoneCount < h->GetBoneCount() ? buffer.uiBoneCount : h->GetBoneCount();
    for (uint32_t i = 0; i < n; ++i) {
        CMTransforms& t = buffer.Transforms()[i];
        CurrentLocal(handler, i).Decompose(t.vScale, t.qRotation, t.vTranslation);
        buffer.Marks()[i] |= 1;
    }
    buffer.uiFirstWritten = 0;
    buffer.uiLastWritten = n ? n - 1 : 0;
    // Assigned, not or-ed, so flags left from an earlier fill are dropped.
    buffer.uiFlags = ANAnimBuffer::kFlag_HasData;
}
