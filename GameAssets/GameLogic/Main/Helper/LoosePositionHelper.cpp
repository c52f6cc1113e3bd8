// LoosePositionHelper: a lagging position within per-axis limits of a reference frame.
#include "GameAssets/GameLogic/Main/Helper/LoosePositionHelper.h"

#include <cfloat>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"

namespace {

// The component of a vector along axis i.
float Component(const BXVector3& v, unsigned i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

// Lets a position trail behind the one PositionHelper reports. Update takes the gap between the
// old loose position and the new true one, puts the loose position onto the true one and lets
// SetDrift add back what the limits, the enabled directions and the decay leave of it. A reset
// works by shrinking the limits passed to SetDrift, and its end can switch directions off. GetPos
// then picks the loose or the true position. InitLooseness has to come first, since it supplies
// the limits, speeds and reference objects.
LoosePositionHelper::LoosePositionHelper()
    : mfMaxDistanceFactor(1.0f),
      mfResetTimer(FLT_MAX),
      mafResetDurations{0.0f, 0.0f, 0.0f},
      mhReferenceObject(kInvalidGameObjHandle),
      mhUpObject(kInvalidGameObjHandle),
      mucLibertyFlags(0),
      mucDisableFlags(0),
      mucPendingDisableFlags(0) {}

void LoosePositionHelper::InitLooseness(const BXVector3& returnSpeeds, const BXVector3& maxDistances,
                                        GameObjHandle referenceObject, uint8_t libertyFlags, GameObjHandle upObject) {
    mvReturnSpeeds = returnSpeeds;
    mvMaxDistances = maxDistances;
    mhReferenceObject = referenceObject;
    mucLibertyFlags = libertyFlags;
    mhUpObject = upObject;
    mfMaxDistanceFactor = 1.0f;
    mucDisableFlags = 0;
    mucPendingDisableFlags = 0;
    StopLoosenessReset();
    // With dt 0 nothing decays and no reset advances; an older loose position is just pulled
    // within the new limits.
    Update(0.0f);
}

bool LoosePositionHelper::IsResetRunning() const { return mfResetTimer != FLT_MAX; }

void LoosePositionHelper::Update(float dt) {
    BXVector3 truePos;
    GetTruePos(truePos);
    const BXVector3 drift = mvLoosePos - truePos;
    mvLoosePos = truePos;
    // A copy, so the shrinking below leaves mvMaxDistances whole and the full lag is allowed again
    // after the reset. With limit 2 and duration 0.5, a timer of 0.25 allows 2 - 2 * 0.5 = 1.
    BXVector3 m = mvMaxDistances * mfMaxDistanceFactor;
    if (IsResetRunning() && dt != 0.0f) {
        mfResetTimer += dt;
        float* limits[3] = {&m.x, &m.y, &m.z};
        bool running = false;
        for (unsigned i = 0; i < 3; ++i) {
            // An axis of duration FLT_MAX does not reset (and does not hold the reset open).
            if (mafResetDurations[i] == FLT_MAX) continue;
            *limits[i] -= *limits[i] * MathUtil::Clamp(mfResetTimer / mafResetDurations[i], 0.0f, 1.0f);
            if (mfResetTimer < mafResetDurations[i]) running = true;
        }
        if (!running) {
            // Has to come before StopLoosenessReset, which clears the pending flags.
            mucDisableFlags |= mucPendingDisableFlags;
            StopLoosenessReset();
        }
    }
    SetDrift(drift, m, dt);
}

void LoosePositionHelper::SetDrift(const BXVector3& drift, float dt) {
    SetDrift(drift, mvMaxDistances * mfMaxDistanceFactor, dt);
}

void LoosePositionHelper::SetDrift(const BXVector3& drift, const BXVector3& maxDistances, float dt) {
    const uint8_t enabled = uint8_t(mucLibertyFlags & ~mucDisableFlags);
    // A gap of up to 0.01 (squared, 0.0001) is dropped, so after Update the loose position settles
    // on the true one.
    if (enabled == 0 || drift.SquaredLength() <= 0.0001f) return;
    BXMatrix3 frame;
    GetRefOri(frame);
    for (unsigned i = 0; i < 3; ++i) {
        // Two bits per axis, negative first: axis 1 gives 0x04 and 0x08.
        const uint8_t negative = uint8_t(0x01 << (2 * i));
        const uint8_t positive = uint8_t(0x02 << (2 * i));
        const float limit = Component(maxDistances, i);
        if (limit <= 0.0f || (enabled & (negative | positive)) == 0) continue;
        // A direction that is switched off gets the bound 0: with just the positive bit and limit
        // 2, a drift of -0.5 becomes 0.
        const float upper = (enabled & positive) != 0 ? limit : 0.0f;
        const float lower = (enabled & negative) != 0 ? -limit : 0.0f;
        const float c = MathUtil::Clamp(drift * frame.row[i], lower, upper);
        // c decays toward 0 by dt·|c|·speed.
        const float kept = MathUtil::DoProportionalInterpolation(dt, c, 0.0f, Component(mvReturnSpeeds, i));
        mvLoosePos += frame.row[i] * kept;
    }
}

void LoosePositionHelper::ResetLooseness(const BXVector3& durations) {
    mfResetTimer = 0.0f;
    // The floor keeps Update from dividing by 0.
    mafResetDurations[0] = MathUtil::Clamp(durations.x, 0.01f, FLT_MAX);
    mafResetDurations[1] = MathUtil::Clamp(durations.y, 0.01f, FLT_MAX);
    mafResetDurations[2] = MathUtil::Clamp(durations.z, 0.01f, FLT_MAX);
    mucPendingDisableFlags = 0;
}

void LoosePositionHelper::ResetAndDisableLooseness(const ResetAndDisableAnchorLoosenessData& data) {
    ResetLooseness(BXVector3(data.afDurations[0], data.afDurations[1], data.afDurations[2]));
    // Set after ResetLooseness, which clears it.
    mucPendingDisableFlags = data.ucDisableFlags;
}

void LoosePositionHelper::StopLoosenessReset() {
    mfResetTimer = FLT_MAX;
    mafResetDurations[0] = mafResetDurations[1] = mafResetDurations[2] = FLT_MAX;
    mucPendingDisableFlags = 0;
}

BXVector3 LoosePositionHelper::GetPos() const {
    BXVector3 out;
    GetPos(out);
    return out;
}

void LoosePositionHelper::GetPos(BXVector3& out) const {
    if (mucLibertyFlags != 0 && (IsLoosenessEnabled() || IsResetRunning())) {
        out = mvLoosePos;
        return;
    }
    GetTruePos(out);
}

// The qualified call is needed: a plain GetPos would pick the override above, which can call back
// into this method without end.
void LoosePositionHelper::GetTruePos(BXVector3& out) const { PositionHelper::GetPos(out); }

void LoosePositionHelper::GetDrift(BXVector3& out) const {
    if (!IsLoosenessEnabled()) {
        out = BXVector3();
        return;
    }
    BXVector3 truePos;
    GetTruePos(truePos);
    out = mvLoosePos - truePos;
}

void LoosePositionHelper::GetRefOri(BXMatrix3& out) const {
    if (mhReferenceObject == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        out = BXMatrix3::sIdentity;
        return;
    }
    BXVector3 position;
    out = BXMatrix3::sIdentity;
    gpAPIGameObj->GetPos(mhReferenceObject, nullptr, &out.row[0], &out.row[1], &out.row[2], &position);
    if (mhUpObject == mhReferenceObject) return;
    BXVector3 up(0.0f, 1.0f, 0.0f);
    if (mhUpObject != kInvalidGameObjHandle) {
        BXMatrix3 upFrame = BXMatrix3::sIdentity;
        gpAPIGameObj->GetPos(mhUpObject, nullptr, &upFrame.row[0], &upFrame.row[1], &upFrame.row[2], &position);
        up = upFrame.row[1];
    }
    const BXVector3 at = out.row[2];
    // With up equal to at the two span no plane; for an object facing straight up, its own negated
    // up axis then serves as the forward direction.
    const BXVector3 wantedAt = up == at ? -out.row[1] : at;
    out.FromUpAndWantedAt(up, wantedAt);
}
