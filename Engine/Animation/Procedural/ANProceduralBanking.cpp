// Banking: pitch and bank of one bone from the object's velocity, smoothed and turn-limited.
#include "Engine/Animation/Procedural/ANProceduralBanking.h"

#include <algorithm>
#include <cmath>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"

// Turns the owner's movement between two updates into a tilt of one bone. PlayProc must run first:
// it copies the record and stores the position from which the first displacement is measured.
// UpdateProc derives a velocity, lets the pitch and bank helpers each smooth their own quaternion,
// applies the result to the bind matrix and limits the turn from the last written rotation. That
// last rotation also serves updates without time and the return to rest.
void ANProceduralBanking::ObjectWorld(const ANAnimationHandler& h, BUMatrix& out) { ANProcOwnerWorld(h, out); }

void ANProceduralBanking::PlayProc(ANAnimationHandler& handler, const AnimCueProcBanking& record) {
    mRecord = record;
    ANProcedural::PlayProc(handler, record);
    BUMatrix w;
    ObjectWorld(handler, w);
    mvLastPosition = w.GetPosition();
    mvLastVelocity = BUVector3(0, 0, 0);
    mqPitch = mqBank = mqLast = BUQuaternion(0, 0, 0, 1);
}

bool ANProceduralBanking::GetPitchRotation(ANAnimationHandler&, ANBankingInfo& info, BUQuaternion& out) {
    const float c = info.vVelocity.Dot(info.vFront);
    if (std::fabs(c) < 0.01f || !(mRecord.uiBankFlags & AnimCueProcBanking::kFlag_Pitch)) {
        // Dropping the smoothed value makes the next pitch start from no rotation; out stays
        // untouched, so the caller presets it to identity.
        mqPitch = BUQuaternion(0, 0, 0, 1);
        return false;
    }
    // Halved for the quaternion; the angle grows until the speed along vFront reaches 1. With
    // fMaxPitch 0.4 and speed 0.5, half is 0.1, a rotation of 0.2; from rest the smoothing gives
    // 0.1, then 0.15.
    const float half = mRecord.fMaxPitch * std::min(std::fabs(c), 1.0f) * 0.5f;
    const float s = c >= 0.0f ? 1.0f : -1.0f;
    const BUQuaternion raw(s * std::sin(half), 0, 0, std::cos(half));
    mqPitch.Slerp(out, raw, 0.5f);
    mqPitch = out;
    return true;
}

bool ANProceduralBanking::GetBankRotation(ANAnimationHandler&, ANBankingInfo& info, BUQuaternion& out) {
    const float c = info.vVelocity.Dot(info.vSide);
    if (std::fabs(c) < 0.01f || !(mRecord.uiBankFlags & AnimCueProcBanking::kFlag_Bank)) {
        mqBank = BUQuaternion(0, 0, 0, 1);
        return false;
    }
    const float half = mRecord.fMaxBank * std::min(std::fabs(c), 1.0f) * 0.5f;
    // The sign is opposite to pitch: motion toward positive vSide turns negatively about z.
    const float s = c >= 0.0f ? -1.0f : 1.0f;
    const BUQuaternion raw(0, 0, s * std::sin(half), std::cos(half));
    mqBank.Slerp(out, raw, 0.5f);
    mqBank = out;
    return true;
}

int ANProceduralBanking::UpdateProc(ANAnimationHandler& handler, ANProcUpdate& u) {
    const float dt = u.fDt;
    const RZHierarchy* h = handler.pSkeleton;
    const uint32_t bone = mRecord.uiBone;
    if (!h || bone >= h->GetBoneCount()) return 0;
    // Without time passing nothing moves: the bone keeps its last rotation.
    if (!(dt > 0.0f)) {
        CMTransforms keep = ANProcStartTransform(handler, nullptr, nullptr, bone);
        keep.qRotation = mqLast;
        ANProcWriteBone(*u.pDest, bone, keep);
        return 1;
    }
    BUMatrix w;
    ObjectWorld(handler, w);
    ANBankingInfo info;
    info.vFront = w.GetRow(2);
    info.vSide = w.GetRow(0);
    info.vPosition = w.GetPosition();
    info.vDisplacement = info.vPosition - mvLastPosition;
    info.fDistance = info.vDisplacement.Length();
    info.vVelocity = info.vDisplacement / dt;
    // Stored before the distance test, so steps under 0.01 do not add up to one that counts as
    // motion.
    mvLastPosition = info.vPosition;
    mvLastVelocity = info.vVelocity;
    BUQuaternion pitch(0, 0, 0, 1), bank(0, 0, 0, 1), rot(0, 0, 0, 1);
    bool have = false;
    if (info.fDistance >= 0.01f) {
        const bool p = GetPitchRotation(handler, info, pitch);
        const bool b = GetBankRotation(handler, info, bank);
        if (p && b) rot = pitch * bank;
        else if (p) rot = pitch;
        else if (b) rot = bank;
        have = p || b;
    }
    const BUMatrix& rest = h->GetBones()[bone].mBindLocal;
    BUVector3 scale, pos;
    BUQuaternion q;
    if (have) {
        BUMatrix r, local;
        CMTransforms rt{BUVector3(0, 0, 0), rot, BUVector3(1, 1, 1)};
        ANAnimationHandler::TransformsToMatrix(rt, r);
        rest.Multiply(local, r);
        local.Decompose(scale, q, pos);
        const float angle = GetAngle(mqLast, q);
        const float limit = mRecord.fTurnRate * dt;
        // With fTurnRate 2 and dt 0.05 the limit is 0.1, so a turn of 0.4 goes only a quarter of
        // the way.
        if (angle > limit && angle > 0.0f) mqLast.Slerp(q, q, limit / angle);
    } else {
        BUQuaternion restQ;
        rest.Decompose(scale, restQ, pos);
        // Each update at standstill keeps three quarters of the remaining tilt, outside the turn
        // limit: 0.4 becomes 0.3, then 0.225.
        restQ.Slerp(q, mqLast, 0.75f);
    }
    mqLast = q;
    ANProcWriteBone(*u.pDest, bone, CMTransforms{pos, q, scale});
    return 1;
}
