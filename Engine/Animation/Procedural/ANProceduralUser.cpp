// User-driven bones: the per-update bone cache, message 131 to the owner's logic, and the
// two-bone IK solver that drives the same cache itself.
#include "Engine/Animation/Procedural/ANProceduralUser.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Platform/Os/Log.h"

namespace {

// Inverse of a matrix with an orthonormal 3x3: transposed rotation, position -(p . row).
void UserRigidInverse(const BUMatrix& m, BUMatrix& out) {
    const BUVector3 p = m.GetPosition();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r][c] = m.m[c][r];
        // Together with the rows below this writes all sixteen elements, so out needs no
        // preparation.
        out.m[r][3] = 0.0f;
    }
    // A point x maps to x * R + p, so the way back is (x - p) * transposed R. Its constant part is
    // the negated dot of p with each row.
    out.m[3][0] = -p.Dot(m.GetRow(0));
    out.m[3][1] = -p.Dot(m.GetRow(1));
    out.m[3][2] = -p.Dot(m.GetRow(2));
    out.m[3][3] = 1.0f;
}

// A null rotation or position leaves those rows as they are, so the setters below bring the matrix
// up to date before calling this.
void UserWriteRows(BUMatrix& m, const GLAPIMatrix3* rot, const BUVector3* pos) {
    if (rot) {
        for (int r = 0; r < 3; ++r) m.SetRow(r, BUVector3(rot->m[r][0], rot->m[r][1], rot->m[r][2]));
    }
    if (pos) m.SetRow(3, *pos);
}

// The matrix turned by q about its own position.
void UserTurnRows(BUMatrix& m, const BUQuaternion& q) {
    // Row 3 holds the position and is left out, so the axes turn while the origin stays put.
    for (int r = 0; r < 3; ++r) {
        BUVector3 v = m.GetRow(r);
        q.Rotate(v, v);
        m.SetRow(r, v);
    }
}
}  // namespace

// ---- ANProcUserData ----

bool ANProcUserData::Init(ANAnimationHandler& handler, const uint32_t* bones, uint32_t count, ANAnimBuffer* own) {
    // A second Init during an open session fails and leaves the first one intact.
    if (mpBones || !bones || !count) return false;
    // The last entry alone sets the size, so the highest bone must come last: {4, 9, 12} opens
    // bones 0 to 12, n = 13. An entry of 0xFFFFFFFF wraps n to 0 and is refused below.
    const uint32_t n = bones[count - 1] + 1;
    if (n == 0 || n > handler.GetBoneCount() || n > kMaxBones) {
        VK_LOG("anim", "user bones: session up to bone %u beyond the skeleton's %u bones: refused", n - 1,
               handler.GetBoneCount());
        return false;
    }
    MMWorkBuffer* work = handler.GetWorkBuffer();
    void* p = work ? work->Get(uint32_t(sizeof(Bone) * n)) : nullptr;
    if (!p) {
        VK_LOG("anim", "user bones: no scratch memory for %u bones", n);
        return false;
    }
    mpBones = static_cast<Bone*>(p);
    muiCount = n;
    mpOwn = own;
    mpHandler = &handler;
    for (uint32_t i = 0; i < n; ++i) {
        // The scratch memory is raw, so the bones are constructed in place. They start with all
        // four matrices stale, and a matrix is computed when it is first asked for.
        new (&mpBones[i]) Bone();
        mpBones[i].uiFlags = kStale_Local | kStale_ObjSpace | kStale_World | kStale_WorldInv;
        mpBones[i].uiParent = ANProcParent(handler, i);
    }
    return true;
}

// Applying writes the user-set bones to the own buffer as local transforms and unmarks the others,
// so that buffer offers just the changed bones. GetLocal still needs the cache here, which is why
// the memory is freed afterwards.
void ANProcUserData::Terminate(ANAnimationHandler& handler, bool apply) {
    if (!mpBones) return;
    if (apply && mpOwn) {
        for (uint32_t i = 0; i < muiCount && i < mpOwn->uiBoneCount; ++i) {
            if (!(mpBones[i].uiFlags & kSetByUser)) {
                mpOwn->Marks()[i] &= uint8_t(~1u);
                continue;
            }
            CMTransforms t;
            GetLocal(i)->Decompose(t.vScale, t.qRotation, t.vTranslation);
            ANProcWriteBone(*mpOwn, i, t);
        }
    }
    // The size must match the one requested in Init, so muiCount is reset after this call.
    if (MMWorkBuffer* work = handler.GetWorkBuffer()) work->Free(uint32_t(sizeof(Bone) * muiCount), mpBones);
    mpBones = nullptr;
    muiCount = 0;
}

// The flags choose the source. A user-set bone is derived from the matrix that was set, an
// untouched one from the own buffer, and failing that from the bind pose.
const BUMatrix* ANProcUserData::GetLocal(uint32_t b) {
    if (b >= muiCount) return nullptr;
    Bone& r = mpBones[b];
    if (!(r.uiFlags & kStale_Local)) return &r.mLocal;
    if ((r.uiFlags & kSetByUser) && r.uiParent != 255) {
        // A stale world matrix here means the object-space one is the source: local = object space
        // * inverse of the parent's object space. That inverse isn't cached, so it is computed on
        // the spot; the world branch uses the parent's cached one.
        if (r.uiFlags & kStale_World) r.mObjSpace.Multiply(r.mLocal, [&] {
            BUMatrix inv;
            GetObjSpace(r.uiParent)->Invert(inv);
            return inv;
        }());
        else r.mWorld.Multiply(r.mLocal, *GetWorldInv(r.uiParent));
    } else if ((r.uiFlags & kSetByUser) && !(r.uiFlags & kStale_World)) {
        // A root set in world space: back through the object's matrix.
        BUMatrix ow, inv;
        ANProcOwnerWorld(*mpHandler, ow);
        UserRigidInverse(ow, inv);
        r.mWorld.Multiply(r.mLocal, inv);
    } else if ((r.uiFlags & kSetByUser) && !(r.uiFlags & kStale_ObjSpace)) {
        // A root has no parent to divide out, so its object-space matrix is its local matrix.
        r.mLocal = r.mObjSpace;
    } else if (mpOwn && mpOwn->IsWritten(b)) {
        ANUtils::TransformsToMatrix(mpOwn->Transforms()[b], r.mLocal);
    } else {
        r.mLocal = mpHandler->pSkeleton->GetBones()[b].mBindLocal;
    }
    r.uiFlags &= ~kStale_Local;
    return &r.mLocal;
}

// Recursion climbs the parent chain and stops at a root or at the first matrix that isn't stale.
// The result is cached, so siblings share the work done for their ancestors.
const BUMatrix* ANProcUserData::GetObjSpace(uint32_t b) {
    if (b >= muiCount) return nullptr;
    Bone& r = mpBones[b];
    if (!(r.uiFlags & kStale_ObjSpace)) return &r.mObjSpace;
    if (r.uiParent == 255) r.mObjSpace = *GetLocal(b);
    else GetLocal(b)->Multiply(r.mObjSpace, *GetObjSpace(r.uiParent));
    r.uiFlags &= ~kStale_ObjSpace;
    return &r.mObjSpace;
}

const BUMatrix* ANProcUserData::GetWorld(uint32_t b) {
    if (b >= muiCount) return nullptr;
    Bone& r = mpBones[b];
    if (!(r.uiFlags & kStale_World)) return &r.mWorld;
    BUMatrix ow;
    ANProcOwnerWorld(*mpHandler, ow);
    // World is object space times the owner's matrix, which is fetched again whenever a stale
    // world matrix is rebuilt.
    GetObjSpace(b)->Multiply(r.mWorld, ow);
    r.uiFlags &= ~kStale_World;
    return &r.mWorld;
}

const BUMatrix* ANProcUserData::GetWorldInv(uint32_t b) {
    if (b >= muiCount) return nullptr;
    Bone& r = mpBones[b];
    if (!(r.uiFlags & kStale_WorldInv)) return &r.mWorldInv;
    // This shortcut inverse relies on the bone's world axes being orthonormal.
    UserRigidInverse(*GetWorld(b), r.mWorldInv);
    r.uiFlags &= ~kStale_WorldInv;
    return &r.mWorldInv;
}

// Must run before b is modified. SetDirtyChildren marks the world and object-space matrices below
// b stale, and for a bone set through one of those that would discard the value the user gave.
void ANProcUserData::KeepDescendantLocals(uint32_t b) {
    for (uint32_t j = b + 1; j < muiCount; ++j) {
        const uint32_t f = mpBones[j].uiFlags;
        if (!(f & kSetByUser) || !(f & kStale_Local)) continue;
        // The climb ends once the index is no longer above b. For a bone under 5, which is under
        // 3, it reaches 3 and matches b = 3, while for b = 4 it passes by and the bone is left
        // alone.
        uint32_t p = mpBones[j].uiParent;
        while (p != 255 && p > b) p = mpBones[p].uiParent;
        // Called for its side effect of caching the local matrix.
        if (p == b) GetLocal(j);
    }
}

// One ascending pass is enough because children have higher indices: a child marked here passes
// the mark on to its own children. Local matrices aren't marked, since a moving parent doesn't
// change them.
void ANProcUserData::SetDirtyChildren(uint32_t b) {
    for (uint32_t j = b + 1; j < muiCount; ++j) {
        const uint32_t p = mpBones[j].uiParent;
        if (p != 255 && (mpBones[p].uiFlags & (kStale_Local | kStale_ObjSpace | kStale_World)))
            mpBones[j].uiFlags |= kStale_ObjSpace | kStale_World | kStale_WorldInv;
    }
}

void ANProcUserData::SetLocal(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos) {
    if (b >= muiCount) return;
    KeepDescendantLocals(b);
    // Brings the matrix up to date first, so that a null rotation or position keeps the bone's
    // current value.
    GetLocal(b);
    Bone& r = mpBones[b];
    // 0x1E is 0x02 + 0x04 + 0x08 + 0x10: object space, world and inverse world become stale and
    // the bone counts as user-set. Local stays valid as the source for the rest.
    r.uiFlags = (r.uiFlags & ~kStale_Local) | 0x1E;
    UserWriteRows(r.mLocal, rot, pos);
    SetDirtyChildren(b);
}

void ANProcUserData::SetWorld(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos) {
    if (b >= muiCount) return;
    KeepDescendantLocals(b);
    GetWorld(b);
    Bone& r = mpBones[b];
    // 0x1B is 0x01 + 0x02 + 0x08 + 0x10: the world matrix is the source now, and local, object
    // space and inverse world must be derived again.
    r.uiFlags = (r.uiFlags & ~kStale_World) | 0x1B;
    UserWriteRows(r.mWorld, rot, pos);
    SetDirtyChildren(b);
}

void ANProcUserData::SetWorld(uint32_t b, const BUMatrix& m) {
    if (b >= muiCount) return;
    KeepDescendantLocals(b);
    // No GetWorld beforehand, as the whole matrix is replaced.
    Bone& r = mpBones[b];
    r.uiFlags = (r.uiFlags & ~kStale_World) | 0x1B;
    r.mWorld = m;
    SetDirtyChildren(b);
}

void ANProcUserData::SetObjSpace(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos) {
    if (b >= muiCount) return;
    KeepDescendantLocals(b);
    GetObjSpace(b);
    Bone& r = mpBones[b];
    // 0x1D is 0x01 + 0x04 + 0x08 + 0x10, which leaves object space as the valid source.
    r.uiFlags = (r.uiFlags & ~kStale_ObjSpace) | 0x1D;
    UserWriteRows(r.mObjSpace, rot, pos);
    SetDirtyChildren(b);
}

// ---- ANProceduralUser ----

void ANProceduralUser::PlayProc(ANAnimationHandler& handler, const AnimCueProcUser& record) {
    mpHandler = &handler;
    muiUserId = record.uiUserId;
    ANProcedural::PlayProc(handler, record);
}

// The session cache lives on this stack frame, so the User calls that read or write it work just
// while this method runs. The source pose is copied to the destination first, so bones nobody
// changes still show it.
int ANProceduralUser::UpdateProc(ANAnimationHandler& handler, ANProcUpdate& u) {
    ANProcUserData data;
    mpUserData = &data;
    mpDest = u.pDest;
    mpHandler = &handler;
    if (u.pSource && u.pSource != u.pDest) Buffer::Copy(*u.pDest, *u.pSource);
    int result = 0;
    if (muiKind == kProcType_User) {
        if (handler.HasLogic()) {
            // Bit 0 is cleared before the message and set by UserTerminate(true) inside it, so the
            // result tells whether the logic applied anything this time.
            muiResult &= ~1u;
            AnimCueProcUser_MsgData msg;
            msg.uiAfterPhysics = u.uiPass == ANProcUpdate::kPass_PostPhysic ? 1u : 0u;
            msg.fDt = u.fDt;
            // Without a user id the message is declared four bytes shorter.
            msg.uiSize = muiUserId == 0xFFFFFFFFu ? 20u : 24u;
            msg.uiUserId = muiUserId;
            msg.pSlot = this;
            handler.SendMessage(kMsg_AnimProcUser, &msg, sizeof(msg));
            result = (muiResult & 1u) ? 1 : 0;
        }
    } else {
        result = UpdateUser(handler, u.fDt) ? 1 : 0;
    }
    // A session the logic left open gives its scratch memory back without applying.
    if (data.Active()) data.Terminate(handler, false);
    // data goes out of scope on return, so the pointers to this update's objects are dropped.
    mpUserData = nullptr;
    mpDest = nullptr;
    return result;
}

bool ANProceduralUser::UserInit(const uint32_t* bones, uint32_t count) {
    if (!mpUserData || !mpHandler) return false;
    return mpUserData->Init(*mpHandler, bones, count, GetBufferProc(*mpHandler));
}

// The returned pointers lead into the cache. They end with the session, and later sets can change
// or outdate what they show.
const BUMatrix* ANProceduralUser::UserGetLocalMat(uint32_t b) { return UserHasBone(b) ? mpUserData->GetLocal(b) : nullptr; }
const BUMatrix* ANProceduralUser::UserGetWorldMat(uint32_t b) { return UserHasBone(b) ? mpUserData->GetWorld(b) : nullptr; }
const BUMatrix* ANProceduralUser::UserGetObjSpaceMat(uint32_t b) {
    return UserHasBone(b) ? mpUserData->GetObjSpace(b) : nullptr;
}
const BUMatrix* ANProceduralUser::UserGetWorldInvMat(uint32_t b) {
    return UserHasBone(b) ? mpUserData->GetWorldInv(b) : nullptr;
}
void ANProceduralUser::UserSetLocalMat(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos) {
    if (UserHasBone(b)) mpUserData->SetLocal(b, rot, pos);
}
void ANProceduralUser::UserSetWorldMat(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos) {
    if (UserHasBone(b)) mpUserData->SetWorld(b, rot, pos);
}
void ANProceduralUser::UserSetObjSpaceMat(uint32_t b, const GLAPIMatrix3* rot, const BUVector3* pos) {
    if (UserHasBone(b)) mpUserData->SetObjSpace(b, rot, pos);
}
void ANProceduralUser::UserSetWorldMat(uint32_t b, const BUMatrix& m) {
    if (UserHasBone(b)) mpUserData->SetWorld(b, m);
}

// Reads the bind pose from the skeleton, so it needs a handler but no open session.
const BUMatrix* ANProceduralUser::UserGetLocalModelMat(uint32_t b) {
    if (!mpHandler || !mpHandler->pSkeleton || b >= mpHandler->GetBoneCount()) return nullptr;
    return &mpHandler->pSkeleton->GetBones()[b].mBindLocal;
}

bool ANProceduralUser::UserGetObjSpaceModelMat(uint32_t b, BUMatrix& out) {
    if (!mpHandler || b >= mpHandler->GetBoneCount()) return false;
    ANUtils::ComputeModelObjSpaceMatrix(*mpHandler, b, true, &out);
    return true;
}

// Makes the pose computed so far the starting point of the session. Call it before the first
// matrix is read, because local matrices already cached aren't fetched again from the buffer.
void ANProceduralUser::UserUseResultBuffer() {
    if (!mpHandler || !mpDest) return;
    ANAnimBuffer* own = GetBufferProc(*mpHandler);
    if (own && own != mpDest) Buffer::Copy(*own, *mpDest);
}

// Terminate has to fill the own buffer before that is merged into the destination. With apply
// false the destination keeps the pose it had and the result bit stays unset.
void ANProceduralUser::UserTerminate(bool apply) {
    if (!mpUserData || !mpHandler || !mpUserData->Active()) return;
    mpUserData->Terminate(*mpHandler, apply);
    if (!apply) return;
    ANAnimBuffer* own = GetBufferProc(*mpHandler);
    if (own && mpDest && own != mpDest) ANJobsBlend::Replace(*mpDest, *own);
    muiResult |= 1u;
}

// ---- ANProceduralIK ----

void ANProceduralIK::PlayProc(ANAnimationHandler& handler, const AnimCueProcIK* records, uint32_t count) {
    // Chains beyond kMaxChains are ignored. A record names just the end bone; the middle and upper
    // bones are its parent and grandparent.
    muiChains = std::min(count, kMaxChains);
    for (uint32_t i = 0; i < muiChains; ++i) {
        maTargets[i] = records[i].mTarget;
        maBones[i][2] = records[i].uiEndBone;
        maBones[i][1] = ANProcParent(handler, maBones[i][2]);
        maBones[i][0] = ANProcParent(handler, maBones[i][1]);
    }
    AnimCueProcUser head;
    // The general play settings come from the first record, while the others contribute a target
    // and a chain.
    static_cast<AnimCuePlayParams&>(head) = records[0];
    head.uiUserId = 0xFFFFFFFFu;
    ANProceduralUser::PlayProc(handler, head);
}

int ANProceduralIK::UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) {
    // The count must equal the number of chains playing, since targets are matched by position.
    if (!records || !count || count != muiChains) return 0;
    const AnimCueProcIK* r = static_cast<const AnimCueProcIK*>(records);
    for (uint32_t i = 0; i < count; ++i) {
        // A record that fails a check leaves its chain on the previous target, and the others are
        // still updated. The end bone is checked but doesn't change the chain.
        if (r[i].uiSize != 88 || !ANProcTargetInfo::ValidateTarget(handler, r[i].mTarget) ||
            !ANValidation::ValidateBone(handler, r[i].uiEndBone))
            continue;
        maTargets[i] = r[i].mTarget;
    }
    return 1;
}

bool ANProceduralIK::UpdateUser(ANAnimationHandler& handler, float dt) {
    if (!muiChains) return false;
    // The session covers every chain's bones (the highest end bone last).
    uint32_t list[3 * kMaxChains];
    uint32_t top = 0;
    for (uint32_t i = 0; i < muiChains; ++i) {
        for (uint32_t k = 0; k < 3; ++k) {
            list[3 * i + k] = maBones[i][k];
            top = std::max(top, maBones[i][k]);
        }
    }
    // Init sizes the session by the last entry, so overwriting it loses nothing. For chains {10,
    // 11, 12} and {5, 6, 7} the final 7 becomes 12, which opens bones 0 to 12. A missing parent,
    // 255, makes Init refuse.
    list[3 * muiChains - 1] = top;
    if (!UserInit(list, 3 * muiChains)) return false;
    // The solver must start from this update's pose, so the copy comes before the first matrix
    // read.
    UserUseResultBuffer();
    bool changed = false;
    for (uint32_t i = 0; i < muiChains; ++i) {
        BUVector3 target;
        if (!ANProcTargetInfo::ComputeTargetWorld(handler, maTargets[i], dt, target, nullptr)) continue;
        // The compound assignment doesn't short-circuit, so a chain is solved even after an
        // earlier one reported a change. It sees the earlier edits through the shared cache.
        changed |= ComputeIK(handler, maBones[i], target);
    }
    UserTerminate(changed);
    return true;
}

bool ANProceduralIK::SolveUpper(const BUVector3& R, const BUVector3& M, const BUVector3& E, const BUVector3& T,
                                const BUVector3& upperX, BUQuaternion& q, float& lowerLength) {
    // An end already within 0.001 of the target needs no turn.
    if ((E - T).Length() <= 0.001f) return false;
    const BUVector3 lower = E - M, upper = M - R, c = T - R;
    const float Y = lower.Length(), Z = upper.Length(), X = c.Length();
    if (Y < 1e-6f || Z < 1e-6f || X < 1e-6f) return false;
    BUVector3 wanted;
    // Out of reach, the chain stretches straight at the target: with Z = 3, Y = 2 and T ten units
    // away, the middle lands three units along the line.
    if (X >= Y + Z) {
        wanted = c * (Z / X);
    } else {
        // The middle goes where the sphere of radius Z about the upper bone meets the sphere of
        // radius Y about the target, on the side the chain bends to now.
        const BUVector3 ch = c * (1.0f / X);
        // d is how far along the line to the target the middle sits, hgt how far off it. For Z =
        // 3, Y = 4, X = 5, d = (25 + 9 - 16) / 10 = 1.8 and hgt = sqrt(9 - 3.24) = 2.4.
        const float d = (X * X + Z * Z - Y * Y) / (2.0f * X);
        // A target too close for the chain to fold to makes the root negative: Z = 5, Y = 2, X = 1
        // gives d = 11. Clamping to 0 then points the upper bone along the line.
        const float hgt = std::sqrt(std::max(Z * Z - d * d, 0.0f));
        BUVector3 side = upper - ch * upper.Dot(ch);
        if (side.Length() < 1e-6f * Z) {
            // A straight chain has no bending plane: bend across the upper bone's x axis.
            side = (upperX ^ ch);
            // The cross product vanishes if the x axis lies along the line. World y is tried next,
            // then world x, and the line can't be parallel to both.
            if (side.Length() < 1e-6f) side = BUVector3(0, 1, 0) ^ ch;
            if (side.Length() < 1e-6f) side = BUVector3(1, 0, 0) ^ ch;
        }
        wanted = ch * d + ANProcUnit(side) * hgt;
    }
    if (wanted.Length() < 1e-6f) return false;
    // Just the direction of wanted matters, so its length needn't equal Z. The shortest arc adds
    // no twist about the bone.
    q.ShortestArcQuat(upper * (1.0f / Z), ANProcUnit(wanted));
    lowerLength = Y;
    return true;
}

bool ANProceduralIK::SolveMiddle(const BUVector3& M2, const BUVector3& E2, const BUVector3& T, float Y,
                                 BUQuaternion& q) {
    // Y is the lower length measured before the upper turn, which a rigid turn preserves.
    const BUVector3 lowerDir = ANProcUnit((E2 - M2) * (1.0f / Y));
    const BUVector3 toTarget = ANProcUnit(T - M2);
    // A usable direction has length 1, so 0.5 separates it from a degenerate one.
    if (lowerDir.Length() < 0.5f || toTarget.Length() < 0.5f) return false;
    q.ShortestArcQuat(lowerDir, toTarget);
    return true;
}

// Turns the upper bone, reads the chain again and then turns the middle bone. The end bone isn't
// set, so it keeps its local matrix and follows the middle.
bool ANProceduralIK::ComputeIK(ANAnimationHandler&, const uint32_t* bones, const BUVector3& T) {
    const BUMatrix* mr = UserGetWorldMat(bones[0]);
    const BUMatrix* mm = UserGetWorldMat(bones[1]);
    const BUMatrix* me = UserGetWorldMat(bones[2]);
    if (!mr || !mm || !me) return false;
    BUQuaternion q;
    float Y = 0.0f;
    // True says the three matrices were available, not that a bone was turned.
    if (!SolveUpper(mr->GetPosition(), mm->GetPosition(), me->GetPosition(), T, mr->GetRow(0), q, Y)) return true;
    // Works on a copy, because changes have to go through UserSetWorldMat to mark the bones below
    // as stale.
    BUMatrix up = *mr;
    UserTurnRows(up, q);
    UserSetWorldMat(bones[0], up);
    // Setting the upper bone made these two stale. Fetching them again recomputes them where the
    // turn has carried them, which SolveMiddle depends on.
    const BUMatrix* mm2 = UserGetWorldMat(bones[1]);
    const BUMatrix* me2 = UserGetWorldMat(bones[2]);
    BUQuaternion q2;
    // If the middle can't be aimed, the upper bone's turn is kept.
    if (!SolveMiddle(mm2->GetPosition(), me2->GetPosition(), T, Y, q2)) return true;
    BUMatrix mid = *mm2;
    UserTurnRows(mid, q2);
    UserSetWorldMat(bones[1], mid);
    return true;
}
