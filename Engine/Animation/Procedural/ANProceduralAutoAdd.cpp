// Automatic additive aiming and its inertia variant.
#include "Engine/Animation/Procedural/ANProceduralAutoAdd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

namespace {
// Aims a character at a target by layering one sideways and one vertical additive animation, each
// weighted by the measured angle over that animation's largest angle. PlayProc copies the record,
// takes references on the animations and seeds the saved aim; each UpdateProc then resolves the
// target, limits how fast the aim turns, picks a side and a vertical and writes the mix into the
// destination buffer. The last picks and their weights are kept so that an update with zero dt can
// repeat them. Free gives the references back on Stop and on destruction.
float AimClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Angle between two unit directions with the sign of the cosine dropped (0 to pi/2), from
// atan2 so that nearly parallel directions give nearly 0 (acos near 1 loses precision).
float UnsignedAngle(const BUVector3& a, const BUVector3& b) {
    // The absolute value folds angles past pi/2 back: directions 120 degrees apart give
    // atan2(0.866, 0.5), which is 60 degrees.
    return std::atan2((a ^ b).Length(), std::fabs(a.Dot(b)));
}
}  // namespace

ANProceduralAutoAdd::~ANProceduralAutoAdd() { Free(); }

void ANProceduralAutoAdd::Free() {
    for (ANProcAAInfo& a : maAnims) {
        if (!a.pAnim) continue;
        // The discardable data is given back before Release, while this slot's reference still
        // keeps the resource alive.
        if (gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(a.pAnim, false);
        a.pAnim->Release();
        // Clearing the entry makes a second Free harmless, as when the destructor follows Stop.
        a = ANProcAAInfo();
    }
}

void ANProceduralAutoAdd::Stop(ANAnimationHandler& handler) {
    Free();
    ANProcedural::Stop(handler);
}

bool ANProceduralAutoAdd::AddAnim(ANAnimationHandler& handler, uint32_t index, uint32_t hAnim) {
    if (index >= 4) return false;
    // The old animation goes before the new handle is checked, so a failed call leaves the slot
    // empty, not on its former animation.
    if (maAnims[index].pAnim) {
        if (gpResourceMgrPtr) gpResourceMgrPtr->ReleaseDiscardableData(maAnims[index].pAnim, false);
        maAnims[index].pAnim->Release();
        maAnims[index] = ANProcAAInfo();
    }
    if (hAnim == 0xFFFFFFFFu) return false;
    float duration = 0.0f;
    bool additive = false;
    // The returned resource comes with a reference: it is released on rejection below, otherwise
    // pAnim keeps it until Free or the next AddAnim on this index.
    RZResource* r = ANValidation::ValidateResourceType(handler, hAnim, false, duration, additive);
    if (!r) return false;
    if (r->GetType() != kRes_HAnim || !additive) {
        VK_LOG("anim", "auto-additive: animation %08X of slot %u is not an additive key-frame animation: left empty",
               hAnim, index);
        r->Release();
        return false;
    }
    if (gpResourceMgrPtr) gpResourceMgrPtr->AcquireDiscardableData(r, kResPriority_Normal, false);
    maAnims[index].pAnim = static_cast<RZHAnim*>(r);
    maAnims[index].fWeight = 0.0f;
    maAnims[index].fDuration = 0.0f;
    return true;
}

void ANProceduralAutoAdd::PlayProc(ANAnimationHandler& handler, const AnimCuePlayParams& record) {
    mRecord = AnimCueProcAutoAdd();
    if (record.uiSize == 136) {
        // The older layout ends with the flags where the origin mode now stands.
        std::memcpy(static_cast<void*>(&mRecord), &record, 132);
        // In the 140-byte layout the mode byte and its padding take bytes 132 to 135 and the flags
        // start at 136, so the old flags are moved there separately.
        std::memcpy(&mRecord.uiAimFlags, reinterpret_cast<const uint8_t*>(&record) + 132, 4);
        mRecord.uiOriginMode = AnimCueProcAutoAdd::kOrigin_Bone;
        // The copy brought in the old size of 136; the record now has the current layout and must
        // say so.
        mRecord.uiSize = 140;
    } else {
        // Any size other than 136 is read as a full 140 bytes, so the caller must have checked the
        // size.
        std::memcpy(static_cast<void*>(&mRecord), &record, sizeof(mRecord));
    }
    ANProcedural::PlayProc(handler, mRecord);
    for (uint32_t i = 0; i < 4; ++i) {
        // An empty or rejected handle only leaves its own slot empty; the other slots still load.
        if (AddAnim(handler, i, mRecord.aAnims[i].hAnim)) maAnims[i].fDuration = maAnims[i].pAnim->GetDuration();
    }
    BUMatrix m;
    ComputeTargettingMatrix(handler, m);
    // The saved aim starts along the origin's z axis, so the first update turns from there at the
    // reaction speed.
    mSaved.vOrigin = m.GetPosition();
    mSaved.vDir = ANProcUnit(m.GetRow(2));
    // With -1 in both, an update with zero dt before any real one has nothing to repeat and
    // returns 0.
    miLastSide = -1;
    miLastVertical = -1;
}

int ANProceduralAutoAdd::UpdateTarget(ANAnimationHandler& handler, AnimCueParams* records, uint32_t count) {
    if (!records || !count) return 0;
    const ProceduralTarget* t = nullptr;
    // The target ends at byte 132 in both record layouts, so either may retarget the slot. Only
    // the first record is read.
    if (records->uiTag == kTag_ProcAutoAdd && records->uiSize >= 132) {
        t = &static_cast<const AnimCueProcAutoAdd*>(records)->mTarget;
    } else {
        return 0;
    }
    // A target that cannot be resolved leaves the current one in place.
    if (!ANProcTargetInfo::ValidateTarget(handler, *t)) return 0;
    mRecord.mTarget = *t;
    return 1;
}

void ANProceduralAutoAdd::ComputeTargettingMatrix(ANAnimationHandler& handler, BUMatrix& out) const {
    // The rotation comes from the bone in every mode; the modes below change only the position.
    ANUtils::ComputeModelWorldMatrix(handler, mRecord.uiOriginBone, false, &out);
    BUVector3 p;
    switch (mRecord.uiOriginMode) {
        case AnimCueProcAutoAdd::kOrigin_ObjectOffset: {
            BUMatrix w;
            ANProcOwnerWorld(handler, w);
            w.TransformPoint(p, mRecord.vOriginOffset);
            out.SetRow(3, p);
            break;
        }
        // This offset is added along the world axes, while kOrigin_BoneOffset takes it in the
        // bone's own frame and turns with the bone.
        case AnimCueProcAutoAdd::kOrigin_BonePlusOffset: out.SetRow(3, out.GetPosition() + mRecord.vOriginOffset); break;
        case AnimCueProcAutoAdd::kOrigin_BoneOffset:
            out.TransformPoint(p, mRecord.vOriginOffset);
            out.SetRow(3, p);
            break;
        default: break;
    }
}

bool ANProceduralAutoAdd::UpdateAnimWithFactor(ANAnimationHandler& handler, ANAnimBuffer& buffer, uint32_t index,
                                               float weight) {
    if (index >= 4 || !maAnims[index].pAnim || weight < 1.0e-4f) return false;
    if (!ANUtils::FillBufferWithAnim(handler, buffer, maAnims[index].pAnim, maAnims[index].fDuration)) return false;
    buffer.uiFlags |= ANAnimBuffer::kFlag_Additive;
    // The weight is overwritten here, so callers must apply the slot's own weight after this call.
    buffer.fWeight = weight;
    maAnims[index].fWeight = weight;
    return true;
}

int ANProceduralAutoAdd::UpdateProc(ANAnimationHandler& handler, ANProcUpdate& u) {
    const float w = u.fWeight;
    if (w == 0.0f || !u.pDest) return 0;
    ANAnimBuffer& dest = *u.pDest;
    if (u.fDt == 0.0f) {
        // Frozen: the last choice again at its last weights.
        ANJobsBlend::ResetUpdate(&dest);
        bool side = false;
        if (miLastSide >= 0 &&
            UpdateAnimWithFactor(handler, dest, uint32_t(miLastSide), maAnims[miLastSide].fWeight)) {
            side = true;
            if (ANAnimBuffer* tmp = Buffer::GetBuffer(handler)) {
                ANJobsBlend::ResetUpdate(tmp);
                if (miLastVertical >= 0 &&
                    UpdateAnimWithFactor(handler, *tmp, uint32_t(miLastVertical), maAnims[miLastVertical].fWeight)) {
                    ANJobsBlend::AddAdd(dest, dest, *tmp, 0.5f);
                }
                Buffer::ReleaseBuffer(handler, tmp);
            }
        }
        if (!side && (miLastVertical < 0 ||
                      !UpdateAnimWithFactor(handler, dest, uint32_t(miLastVertical), maAnims[miLastVertical].fWeight)))
            return 0;
        // The kept weights leave out the slot's weight, so a fade still takes effect while time
        // stands still.
        dest.fWeight *= AimClamp01(w);
        return 1;
    }
    BUMatrix place;
    ANProcOwnerWorld(handler, place);
    BUVector3 side = ANProcUnit(place.GetRow(0));
    const BUVector3 up = ANProcUnit(place.GetRow(1));
    BUVector3 front = ANProcUnit(place.GetRow(2));
    if (mRecord.uiAimFlags & AnimCueProcAutoAdd::kFlag_FrontX) {
        front = ANProcUnit(place.GetRow(0));
        // With x as the front, the side becomes minus z so that side, up and front keep the same
        // handedness.
        side = ANProcUnit(place.GetRow(2)) * -1.0f;
    }
    BUMatrix origin;
    ComputeTargettingMatrix(handler, origin);
    // The origin follows the character each update, while the saved direction carries over so that
    // the turn can be limited.
    mSaved.vOrigin = origin.GetPosition();
    ANProcTargetInfo info(handler, mRecord.uiOriginBone == 255 ? 0 : mRecord.uiOriginBone, u.pSource);
    if (!info.ComputeTargetWorld(handler, mRecord.mTarget, u.fDt)) return 0;
    info.AdjustTargetToReactionSpeed(handler, mRecord.mTarget, u.fDt, mSaved);
    BUVector3 d = info.vTarget - mSaved.vOrigin;
    if (d.Length() < 0.001f) return 0;
    d = ANProcUnit(d);
    BUVector3 h, uPart;
    ANUtils::ProjectOnPlane(d, up, h, uPart);
    // A target almost straight above or below has no usable horizontal direction, so nothing is
    // played.
    if (h.Dot(h) < 0.001f) return 0;
    h = ANProcUnit(h);
    BUVector3 v, sPart;
    ANUtils::ProjectOnPlane(d, side, v, sPart);
    BUVector3 reference = front;
    // When the target lies mostly to the side, little is left in the front-up plane and its angle
    // misleads. For d = (0.995, 0.1, 0) in side, up, front, v is (0, 0.1, 0), which would read as
    // 90 degrees up; measured in the side-up plane against side it is about 5.7 degrees.
    if (v.Length() < 0.4f) {
        BUVector3 unused;
        ANUtils::ProjectOnPlane(d, front, v, unused);
        reference = side;
    }
    v = ANProcUnit(v);
    const float vertAngle = UnsignedAngle(v, reference);
    const float horizAngle = UnsignedAngle(h, front);
    // The angles carry no sign, so the signs of the up and side parts choose the animations; zero
    // counts as up and as the positive side.
    const uint32_t vert = uPart.Dot(up) >= 0.0f ? kVertical_Up : kVertical_Down;
    const uint32_t sideIndex = sPart.Dot(side) < 0.0f ? kSide_Negative : kSide_Positive;
    ANJobsBlend::ResetUpdate(&dest);
    miLastSide = -1;
    miLastVertical = -1;
    // With a largest angle of pi/2, a target 45 degrees off gives 0.5; angles beyond the maximum
    // stay at 1.
    const float sideW = AimClamp01(horizAngle / mRecord.aAnims[sideIndex].fMaxAngle);
    const float vertW = AimClamp01(vertAngle / mRecord.aAnims[vert].fMaxAngle);
    if (UpdateAnimWithFactor(handler, dest, sideIndex, sideW)) {
        miLastSide = int32_t(sideIndex);
        if (ANAnimBuffer* tmp = Buffer::GetBuffer(handler)) {
            ANJobsBlend::ResetUpdate(tmp);
            if (UpdateAnimWithFactor(handler, *tmp, vert, vertW)) {
                miLastVertical = int32_t(vert);
                ANJobsBlend::AddAdd(dest, dest, *tmp, 0.5f);
                dest.fWeight = AimClamp01(w);
            } else {
                // With the side alone, the buffer holds the side's weight and the slot's weight
                // scales it: 0.5 at 0.4 gives 0.2.
                dest.fWeight *= AimClamp01(w);
            }
            Buffer::ReleaseBuffer(handler, tmp);
        } else {
            dest.fWeight *= AimClamp01(w);
        }
        return 1;
    }
    // Reached when the side animation is missing or its weight is below 1e-4, as with a target
    // straight ahead, so the vertical one plays alone.
    if (UpdateAnimWithFactor(handler, dest, vert, vertW)) {
        dest.fWeight *= AimClamp01(w);
        miLastVertical = int32_t(vert);
        return 1;
    }
    return 0;
}

void ANProceduralAutoAddInertia::PlayInertia(ANAnimationHandler& handler, const AnimCueProcAutoAddInertia& record) {
    muiInertiaFlags = record.uiInertiaFlags;
    mRecord = AnimCueProcAutoAdd();
    mRecord.mTarget.hObject = ProceduralTarget::kNoObject;
    // The base version is called directly because ANProceduralAutoAdd::PlayProc would read this
    // 72-byte record as a 140-byte one.
    ANProcedural::PlayProc(handler, record);
    for (uint32_t i = 0; i < 4; ++i) {
        // Loading stops at the first handle that fails, unlike PlayProc: a gap at index 1 means 2
        // and 3 are not loaded.
        if (!AddAnim(handler, i, record.ahAnims[i])) break;
        maAnims[i].fDuration = maAnims[i].pAnim->GetDuration();
    }
    BUMatrix m;
    ComputeTargettingMatrix(handler, m);
    mSaved.vOrigin = m.GetPosition();
    mSaved.vDir = ANProcUnit(m.GetRow(2));
    mvLastDisplacement = mvPendingDisplacement = mvImpulse = BUVector3(0, 0, 0);
    muiCounter = 0;
    mauiDirections[0] = mauiDirections[1] = 4;
    mafTimers[0] = mafTimers[1] = 0.0f;
    mfSpeedFactor = 1.0f;
    // This must follow the resets: with both displacements zero it returns before changing the
    // impulse, timers or speed factor.
    StepInertia(0.0f);
}

void ANProceduralAutoAddInertia::StepInertia(float dt) {
    // The displacement read here is always zero: the state stays at rest.
    const BUVector3 d = mvPendingDisplacement - mvLastDisplacement;
    mvLastDisplacement = mvPendingDisplacement;
    if (d.Dot(d) <= 0.0f) return;
    mvImpulse = mvImpulse + d;
    for (float& t : mafTimers) t = std::max(0.0f, t - dt);
    mfSpeedFactor += 0.1f;
}
