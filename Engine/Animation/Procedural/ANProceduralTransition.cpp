// Pose-snapshot transitions: the snapshot slots and the transition slot that blends from them.
#include "Engine/Animation/Procedural/ANProceduralTransition.h"

#include <cstring>
#include <new>
#include <vector>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/AnimType/ANAnimationTree.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/RZAnimProc.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/GameObj/GO3dObj.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Platform/Os/Log.h"

namespace {
// InitTransition in both classes compares uiSize with its constant before it reads the record as
// the derived type.
constexpr uint32_t kPoseRecordSize = 72;
constexpr uint32_t kBoneRecordSize = 108;

// Transition modes the transition slot knows here: 2 or 4 (anything else plays as 4).
uint8_t TransitionMode(uint8_t mode) { return mode == 2 || mode == 4 ? mode : 4; }

// Row-vector matrix from the x, y, z and position rows (fourth column 0, 0, 0, 1).
void MatrixFromRows(const float* f, BUMatrix& out) {
    // SetRow takes three components, so the identity supplies the fourth column. The array holds
    // twelve floats, with the position in f[9] to f[11].
    out.SetIdentity();
    for (int r = 0; r < 4; ++r) out.SetRow(r, BUVector3(f[r * 3], f[r * 3 + 1], f[r * 3 + 2]));
}

// The inverse of a rigid placement: transposed rotation, position -(p . each row).
void RigidInverse(const BUMatrix& m, BUMatrix& out) {
    out.SetIdentity();
    // The transpose equals the inverse just for orthonormal rows, so a scaled matrix must not come
    // through here.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] = m.m[c][r];
    const BUVector3 p = m.GetPosition();
    out.SetRow(3, BUVector3(-p.Dot(m.GetRow(0)), -p.Dot(m.GetRow(1)), -p.Dot(m.GetRow(2))));
}

void WriteDecomposed(ANAnimBuffer& b, uint32_t bone, const BUMatrix& local) {
    CMTransforms t;
    local.Decompose(t.vScale, t.qRotation, t.vTranslation);
    ANProcWriteBone(b, bone, t);
}
}  // namespace

// The record and its cue are checked before the buffer is requested, so an early refusal has no
// pose to give back. On null, info may already hold a cue reference, and the caller has to call
// Free on it.
ANAnimStatic* ANProceduralTransition::InitTransition(ANAnimationHandler& handler, AnimCueParams& record,
                                                     AnimPlayInfo& info) {
    if (record.uiTag != kTag_AnimPoseTransition || record.uiSize != kPoseRecordSize) {
        VK_LOG("anim", "pose transition: record %08X of %u bytes (72 expected): refused", record.uiTag, record.uiSize);
        return nullptr;
    }
    const AnimPoseTransitionParams& r = static_cast<const AnimPoseTransitionParams&>(record);
    // Written as a negated comparison so that a NaN time is refused along with zero and negative
    // ones.
    if (!(r.fTime > 0.0f)) {
        VK_LOG("anim", "pose transition: time %g (above 0 expected): refused", double(r.fTime));
        return nullptr;
    }
    // A loaded resource comes back with a reference. It passes to info.pCueRes when the type fits
    // and is released here when it doesn't.
    RZResource* res = ANValidation::ValidateResourceLoaded(handler, r.hCueRes2);
    if (!res || res->GetType() != kRes_AnimationCue) {
        if (res) res->Release();
        VK_LOG("anim", "pose transition: resource %08X is not a loaded animation cue: refused", r.hCueRes2);
        return nullptr;
    }
    // The slot in info may already hold a cue, whose reference has to go before the pointer is
    // overwritten.
    if (info.pCueRes) info.pCueRes->Release();
    info.pCueRes = static_cast<RZAnimationCue*>(res);
    info.uiFlags = r.uiFlags;
    if (!ANValidation::ValidateAnimCueResource(handler, info.pCueRes, info)) {
        info.uiPending = 1;
        VK_LOG("anim", "pose transition: cue %08X has no playable animation: refused", r.hCueRes2);
        return nullptr;
    }
    info.uiTransKind = TransitionMode(r.ucMode);
    info.fTransTime = r.fTime;
    info.uiTransFlags = r.uiTransFlags & 1u;
    // A zero, negative or NaN speed becomes 1, so the new animation still advances.
    info.fSpeed = r.fSpeed > 0.0f ? r.fSpeed : 1.0f;
    info.fFactor = r.fFactor;
    info.fStartTime = r.fStartTime;

    ANAnimBuffer* b = Buffer::GetBufferFromMemory(handler, true);
    if (!b) return nullptr;
    ANUtils::FillBufferWithCurrentBonePos(handler, *b);
    const uint32_t bones = handler.GetBoneCount();
    // A null exclusion list skips the loop, and a longer list is read up to 1024 entries.
    // Repeating a bone is harmless, since its mark bit is already clear.
    for (uint32_t i = 0; r.puiExcluded && i < r.uiExcludedCount && i < 1024; ++i) {
        const uint32_t bone = r.puiExcluded[i];
        if (bone >= bones || bone >= b->uiBoneCount) continue;
        b->Marks()[bone] &= ~1u;
        if (bone == b->uiFirstWritten) {
            // uiFirstWritten must not stay on a bone that was just unmarked. With bones 0 to 5
            // marked, excluding 1 and then 0 moves it from 0 past the cleared 1 to 2. If no marked
            // bone follows, it falls back to uiLastWritten.
            uint32_t next = bone + 1;
            while (next < b->uiBoneCount && !(b->Marks()[next] & 1u)) ++next;
            b->uiFirstWritten = next < b->uiBoneCount ? next : b->uiLastWritten;
        }
    }
    ANAnimStatic* s = new (std::nothrow) ANAnimStatic();
    // The buffer belongs to no slot yet, so it is released by hand on this path.
    if (!s) {
        Buffer::ReleaseBuffer(handler, b);
        return nullptr;
    }
    RZAnimProc* proc = gpAnimationMgrPtr ? gpAnimationMgrPtr->GetAnimProcRes(13) : nullptr;
    s->InitFromBuffer(handler, b, proc);
    s->pOwner = &handler;  // the snapshot buffer is the slot's own
    s->muiState = ANAnimSlot::kState_Playing;
    return s;
}

// Builds world matrices for the cue's pose with the overrides in place, then turns them back into
// local transforms under the new object matrix. The object itself moves later, in UpdateProc.
// After false the caller stops and deletes this slot.
bool ANProceduralTransitionBone::InitTransition(ANAnimationHandler& handler, ANAnimCue* cue, AnimCueParams& record,
                                                AnimPlayInfo& info) {
    if (record.uiTag != kTag_AnimBoneTransition || record.uiSize != kBoneRecordSize || !cue) {
        VK_LOG("anim", "bone transition: record %08X of %u bytes (108 expected): refused", record.uiTag, record.uiSize);
        return false;
    }
    // The animation part is validated without the transition (a copy: the caller's record stays).
    AnimBoneTransitionParams r;
    std::memcpy(static_cast<void*>(&r), &record, sizeof(r));
    if (!(r.fTransTime > 0.0f)) {
        VK_LOG("anim", "bone transition: time %g (above 0 expected): refused", double(r.fTransTime));
        return false;
    }
    // Mode and time are saved first because the next lines clear them in the copy. They go into
    // info once the animation has been accepted.
    const uint8_t mode = TransitionMode(r.uiTransKind);
    const float time = r.fTransTime;
    r.uiTransKind = 0;
    r.fTransTime = 0.0f;
    if (!info.ValidateAnimCue(handler, *cue, &r)) {
        VK_LOG("anim", "bone transition: animation %08X refused", r.hCueRes);
        return false;
    }
    info.uiTransKind = mode;
    info.fTransTime = time;
    info.uiTransFlags = r.uiTransFlags & 1u;

    ANAnimBuffer* own = GetBufferProc(handler);
    if (!own) return false;
    cue->CopyCurrentBuffer(handler, own);
    const uint32_t n = own->uiBoneCount;
    if (!n) return false;
    std::vector<BUMatrix> world(n), invWorld(n);
    std::vector<uint8_t> mark(n, 0);  // 1 overridden, 2 has children
    // Overrides for bones outside the buffer are skipped, and for a repeated bone the last entry
    // wins.
    for (uint32_t i = 0; r.pOverrides && i < r.uiOverrideCount && i < 1024; ++i) {
        const ANBoneOverride& o = r.pOverrides[i];
        if (o.uiBone >= n) continue;
        MatrixFromRows(o.afMatrix, world[o.uiBone]);
        mark[o.uiBone] |= 1;
    }
    // Parents must have lower indices than their children, because world[p] is read as already
    // final. An overridden bone keeps its given matrix, and children without an override are built
    // on it and so move along.
    for (uint32_t i = 0; i < n; ++i) {
        // Bone 0 counts as a root without asking for its parent; 255 stands for no parent.
        const uint32_t p = i ? ANProcParent(handler, i) : 255u;
        if (!(mark[i] & 1)) {
            if (p == 255) {
                ANUtils::ComputeWorldMatrix(handler, own, i, &world[i]);
            } else {
                BUMatrix local;
                ANUtils::GetLocalMatrix(handler, *own, i, &local);
                // Row vectors put the child on the left: world = local * parent world. Without
                // rotation, a local offset of (0, 2, 0) under a parent at (1, 0, 0) gives (1, 2,
                // 0).
                local.Multiply(world[i], world[p]);
            }
        }
        if (p != 255) mark[p] |= 2;
    }
    MatrixFromRows(r.afWorld, mNewWorld);
    BUMatrix inv;
    RigidInverse(mNewWorld, inv);
    // Local is the bone's world matrix times the inverse of its parent's. Roots use the inverse of
    // the new object matrix, so the pose stays where it was in the world: a root at (5, 0, 0) with
    // the object newly at (3, 0, 0) gets (2, 0, 0).
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t p = i ? ANProcParent(handler, i) : 255u;
        BUMatrix local;
        world[i].Multiply(local, p == 255 ? inv : invWorld[p]);
        WriteDecomposed(*own, i, local);
        // Leaf bones are skipped unless they are roots, as nothing reads their inverse. The
        // general Invert is needed because a bone may carry scale, which RigidInverse doesn't
        // handle.
        if (p == 255 || (mark[i] & 2)) world[i].Invert(invWorld[i]);
    }
    own->uiFlags |= 2u;
    // The snapshot is now relative to a placement the object doesn't have yet, and the first
    // UpdateProc closes that gap.
    mbMovePending = true;
    PlayProc(handler, r);
    return true;
}

int ANProceduralTransitionBone::UpdateProc(ANAnimationHandler& handler, ANProcUpdate& u) {
    if (mbMovePending) {
        // Cleared before the handler is examined, so the move is attempted once and not repeated
        // on later updates, even if no object is attached.
        mbMovePending = false;
        // pPosedUser is untyped. Its cast to GO3dObj is justified by the callback being
        // ApplyPosedToObject, so this comparison has to stay in front of it.
        if (handler.pfnPosed == &ANAnimationMgr::ApplyPosedToObject && handler.pPosedUser) {
            static_cast<GO3dObj*>(handler.pPosedUser)->SetPos(mNewWorld, true, true, false);
        }
    }
    // The same stored pose goes out on each update, which keeps the snapshot frozen while the
    // transition slot does the blending.
    if (mpOwnBuffer && u.pDest) ANJobsBlend::Replace(*u.pDest, *mpOwnBuffer);
    return 1;
}

// The record's tag selects the kind of snapshot, and info carries the new animation to the
// transition slot. The cue is switched last, after both slots exist, so a failure leaves it
// playing what it had.
ANAnimSlot* ANProceduralTransition::CreateTransition(ANAnimationHandler& handler, ANTree&, ANAnimCue& cue,
                                                     AnimCueParams* record) {
    if (!record) return nullptr;
    AnimPlayInfo info(false);
    ANAnimSlot* snapshot = nullptr;
    if (record->uiTag == kTag_AnimBoneTransition) {
        ANProceduralTransitionBone* b = new (std::nothrow) ANProceduralTransitionBone();
        if (!b) return nullptr;
        if (!b->InitTransition(handler, &cue, *record, info)) {
            // Initialization can fail after the slot has obtained its buffer, so Stop runs before
            // the delete.
            b->Stop(handler);
            delete b;
            info.Free();
            return nullptr;
        }
        snapshot = b;
    } else if (record->uiTag == kTag_AnimPoseTransition) {
        snapshot = InitTransition(handler, *record, info);
        if (!snapshot) {
            info.Free();
            return nullptr;
        }
    } else {
        return nullptr;
    }
    ANAnimationTrans* t = new (std::nothrow) ANAnimationTrans(handler);
    if (!t) {
        snapshot->Stop(handler);
        delete snapshot;
        info.Free();
        return nullptr;
    }
    // The cue has to hold the snapshot before PlayTransition is given that cue, since the snapshot
    // is the pose to blend from.
    cue.PlayProceduralTransition(handler, snapshot);
    t->PlayTransition(handler, info, cue, nullptr);
    VK_LOG("anim", "procedural transition %08X: mode %u over %.3f s from a pose snapshot", record->uiTag,
           unsigned(t->uiTransKind), double(t->fDuration));
    return t;
}
