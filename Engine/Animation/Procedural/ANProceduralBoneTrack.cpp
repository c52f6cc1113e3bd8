// Bone tracks: each bone aimed at its target through its cone; chains aimed part of the way
// per bone with the end bone on the target.
#include "Engine/Animation/Procedural/ANProceduralBoneTrack.h"

#include <algorithm>
#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Platform/Os/Log.h"

// Aims bones at targets in three stages: a play stores records and builds a constraint per bone,
// UpdateTarget swaps targets while playing, and each update resolves a target to world space,
// limits its step, rotates the bone within its constraint and writes it to the destination pose.
// The chain version collects its bones from the end bone up through the parents, then gives each
// one a world target per update and runs it through the same BoneUpdate. A chain that cannot be
// built leaves the bone count at zero, which turns its updates off.
void ANProceduralBoneTrack::PlayProc(ANAnimationHandler& handler, const AnimCueProcBoneTrack* records, uint32_t count) {
    ANProcedural::PlayProc(handler, records[0]);
    PlayBoneTrack(handler, records, count);
}

void ANProceduralBoneTrack::PlayBoneTrack(ANAnimationHandler& handler, const AnimCueProcBoneTrack* records,
                                          uint32_t count) {
    muiCount = std::min(count, kMaxBones);
    const ANAnimBuffer* pose = handler.GetActiveTree()->PeekBuffer();
    for (uint32_t i = 0; i < muiCount; ++i) {
        maRecords[i] = records[i];
        maConstraints[i] = ANConstraint();
        // The constraint set comes from the first record for every bone; the sets in later records
        // are not read.
        maConstraints[i].Init(handler, records[i].uiBone, records[0].iConstraintSet, false);
        BUMatrix w;
        ANUtils::ComputeWorldMatrix(handler, pose, records[i].uiBone, &w);
        maSaved[i].vDir = w.GetRow(2);
        maSaved[i].vOrigin = w.GetPosition();
    }
}

int ANProceduralBoneTrack::UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) {
    if (!records) return 0;
    const uint32_t n = std::min(count, muiCount);
    const AnimCueProcBoneTrack* r = static_cast<const AnimCueProcBoneTrack*>(records);
    uint32_t done = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Stops at the first record that does not match or validate, keeping the targets taken
        // before it: with the second of three invalid, only the first changes and the result is
        // still 1.
        if (r[i].uiTag != records->uiTag || r[i].uiSize != 92 || !ANProcTargetInfo::ValidateTarget(handler, r[i].mTarget))
            break;
        maRecords[i].mTarget = r[i].mTarget;
        ++done;
    }
    return done ? 1 : 0;
}

bool ANProceduralBoneTrack::BoneUpdate(ANAnimationHandler& handler, ANProcUpdate& u, uint32_t index) {
    AnimCueProcBoneTrack& rec = maRecords[index];
    ANProcTargetInfo info(handler, rec.uiBone, u.pSource, rec.uiPointerBone);
    // 255 means no bone. A chain's record uses uiPointerBone for its length, so it must not be
    // taken for a bone here.
    if (muiKind == kProcType_MultiBoneTrack) info.uiPointerBone = 255;
    const BUVector3 bonePos = info.GetBoneMatWS(handler).GetPosition();
    const float dt = u.fDt;
    if (dt <= 0.0f) {
        info.vTarget = info.vTarget2 = mvLastTarget;
    } else {
        if (!info.ComputeTargetWorld(handler, rec.mTarget, dt)) return false;
        const float speed = rec.mTarget.fReactionSpeed;
        // An all-zero last target counts as none yet, so the first aim goes to its target without
        // a speed limit.
        if (speed > 0.0f && !(mvLastTarget == BUVector3(0, 0, 0))) {
            BUVector3 a = mvLastTarget - bonePos, b = info.vTarget - bonePos;
            const float la = a.Length(), lb = b.Length();
            if (la > 0.0f && lb > 0.0f) {
                const float angle = std::acos(std::clamp(a.Dot(b) / (la * lb), -1.0f, 1.0f));
                if (angle > speed * dt) {
                    // The angle is measured at the bone, but the step runs along the straight line
                    // between the targets: speed 2 and dt 0.05 allow 0.1, so an angle of 0.4 moves
                    // the target a quarter of the way.
                    info.vTarget = mvLastTarget + (info.vTarget - mvLastTarget) * (speed * dt / angle);
                    info.vTarget2 = info.vTarget;
                }
            }
        }
        mvLastTarget = info.vTarget;
    }
    CMTransforms t = ANProcStartTransform(handler, u.pDest, u.pSource, rec.uiBone);
    if (!info.RotateAt(handler, maConstraints[index], t)) return false;
    ANProcWriteBone(*u.pDest, rec.uiBone, t);
    return true;
}

int ANProceduralBoneTrack::UpdateProc(ANAnimationHandler& handler, ANProcUpdate& u) {
    bool any = false;
    // The non-short-circuit |= matters: every bone is updated even after an earlier one succeeded.
    for (uint32_t i = 0; i < muiCount; ++i) any |= BoneUpdate(handler, u, i);
    return any ? 1 : 0;
}

// ---- chains ----

void ANProceduralMultiBoneTrack::PlayProc(ANAnimationHandler& handler, const AnimCueProcBoneTrack* record, uint32_t) {
    mTarget = record->mTarget;
    ANProcedural::PlayProc(handler, *record);
    const uint32_t n = std::min(record->uiPointerBone, kMaxBones);
    AnimCueProcBoneTrack recs[kMaxBones];
    ANConstraintCone sum;
    uint32_t bone = record->uiBone;
    // Filled from the back, so recs runs from the topmost bone to the end bone: for n = 3 the end
    // bone is recs[2] and its grandparent recs[0]. UpdateProc needs this order to turn parents
    // before children.
    for (uint32_t k = n; k-- > 0;) {
        ANConstraint c;
        if (bone == 255 || !c.Init(handler, bone, record->iConstraintSet, true) || !(c.uiKind & ANConstraint::kKind_Cone) ||
            !sum.Add(c)) {
            VK_LOG("anim", "multi-bone track: bone %u has no cone that sums with the chain's: the track aims no bone",
                   bone);
            muiCount = 0;
            return;
        }
        recs[k].uiBone = bone;
        bone = ANProcParent(handler, bone);
    }
    mChain.Init(handler, sum);
    PlayBoneTrack(handler, recs, n);
}

int ANProceduralMultiBoneTrack::UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) {
    if (!records || !count || records->uiSize != 92) return 0;
    const AnimCueProcBoneTrack* r = static_cast<const AnimCueProcBoneTrack*>(records);
    if (!ANProcTargetInfo::ValidateTarget(handler, r->mTarget)) return 0;
    mTarget = r->mTarget;
    return 1;
}

int ANProceduralMultiBoneTrack::UpdateProc(ANAnimationHandler& handler, ANProcUpdate& u) {
    // Also keeps n - 1 below from wrapping around.
    if (!muiCount) return 0;
    // The chain reads its bones as the earlier ones are turned.
    Buffer::Copy(*u.pDest, *u.pSource);
    const uint32_t n = muiCount;
    ANProcTargetInfo end(handler, maRecords[n - 1].uiBone, u.pDest);
    if (!end.ComputeTargetWorld(handler, mTarget, u.fDt)) return 0;
    ANConstraintUpdate cu;
    mChain.ComputeRotation(handler, end, cu, true);
    // Share of the full turn for the bones before the last: a twist of 30 against a limit of 60
    // gives 0.6. From 1 up, or without a limit, they aim fully.
    const float f = mChain.fTwistLimit > 0.0f ? cu.fTwistAngle / mChain.fTwistLimit + 0.1f : 1.0f;
    bool any = false;
    for (uint32_t i = 0; i + 1 < n; ++i) {
        BUMatrix W;
        // Recomputed for each bone from the destination, because turning the previous bones has
        // moved this one.
        ANUtils::ComputeWorldMatrix(handler, u.pDest, maRecords[i].uiBone, &W);
        BUVector3 z = W.GetRow(2), to = end.vTarget - W.GetPosition();
        if (z.Length() < 1e-6f || to.Length() < 1e-6f) continue;
        z.Normalize();
        to.Normalize();
        BUQuaternion q;
        q.ShortestArcQuat(z, to);
        if (f < 1.0f) {
            const BUQuaternion id(0, 0, 0, 1);
            id.Slerp(q, q, f);
        }
        BUVector3 aim;
        q.Rotate(aim, z);
        maRecords[i].mTarget = ProceduralTarget();
        maRecords[i].mTarget.uiMode = ProceduralTarget::kMode_World;
        // A point along the partly turned axis, from the bone's own position, makes BoneUpdate aim
        // in that direction and still apply the bone's own constraint.
        maRecords[i].mTarget.vOffset = W.GetPosition() + aim;
        ANProcUpdate sub = u;
        sub.pSource = u.pDest;
        any |= BoneUpdate(handler, sub, i);
    }
    maRecords[n - 1].mTarget = ProceduralTarget();
    maRecords[n - 1].mTarget.uiMode = ProceduralTarget::kMode_World;
    // The end bone gets the real target and so makes up what the partial turns left, as far as its
    // constraint allows.
    maRecords[n - 1].mTarget.vOffset = end.vTarget;
    ANProcUpdate sub = u;
    sub.pSource = u.pDest;
    any |= BoneUpdate(handler, sub, n - 1);
    return any ? 1 : 0;
}
