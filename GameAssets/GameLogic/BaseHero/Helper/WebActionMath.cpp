// The arithmetic of the hero's web actions.
#include "GameAssets/GameLogic/BaseHero/Helper/WebActionMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"

namespace webactions {

// With near 2 and far 10, a distance of 4 gives 2 / 8 = 0.25. Limits or distances that are not
// finite give 0 as well.
float GrabRatio(float distance, float nearD, float farD) {
    const float span = farD - nearD;
    if (span == 0.0f || !std::isfinite(span) || !std::isfinite(distance)) return 0.0f;
    return std::clamp((distance - nearD) / span, 0.0f, 1.0f);
}

// A node of 0.5 s in a pull of 0.25 s has to play at speed 2.
float PullNodeSpeed(float nodeDuration, float pullDuration) {
    if (pullDuration == 0.0f || !std::isfinite(pullDuration)) return 1.0f;
    return nodeDuration / pullDuration;
}

float PullEase(float grabTime) {
    // The factor 1.25 completes the ease at a grab time of 0.8; after that the result stays at 1.
    const float t = std::clamp(grabTime * 1.25f, 0.0f, 1.0f);
    // This equals 3t² - 2t³, which starts and ends with zero slope: t = 0.5 gives 0.375 + 0.125 =
    // 0.5.
    return 3.0f * (1.0f - t) * t * t + t * t * t;
}

float ThrowSpeedSearch(const BXVector3& from, const BXVector3& to, float vmin, float vmax, BXVector3& velocity,
                       const BXVector3& gravity, uint32_t* solves) {
    velocity = BXVector3();
    uint32_t count = 0;
    auto solve = [&](float s) {
        ++count;
        // The solver's answer is used as a direction and scaled by the speed. A component that is
        // not finite, or a huge x, counts as no solution and leaves a zero velocity, which is what
        // keeps the loop below searching.
        const BXVector3 dir = PhysicUtil::GetIdealVelocityForFixedSpeed(from, to, s, gravity, true, true);
        velocity = std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(dir.z) && dir.x < 1e30f ? dir * s
                                                                                                          : BXVector3();
    };
    // A maximum of 0 or less, or limits the wrong way round, would step for ever: one solve.
    if (vmin == vmax || vmax <= 0.0f || vmin > vmax || !std::isfinite(vmin) || !std::isfinite(vmax)) {
        solve(vmin);
        if (solves != nullptr) *solves = count;
        return vmin;
    }
    // Farther targets start at a higher speed: limits 10 and 30 with a distance of 15 start at 10
    // + 0.5 × 20 = 20. A distance beyond vmax starts above vmax, and the loop still solves once.
    float s = vmin + ((to - from).Length() / vmax) * (vmax - vmin);
    do {
        solve(s);
        s += 1.0f;
    } while (velocity.SquaredLength() <= 1e-6f && s < vmax);
    if (solves != nullptr) *solves = count;
    // The loop adds 1 after each solve, so this steps back to the speed that produced `velocity`.
    return s - 1.0f;
}

// For a = -2.5 the turn is -2, the remainder -0.5 and the blend about 0.32. For a = 1.2, inside a
// quarter turn, the turn is 0 and the whole angle is blended, about 0.76. Each output pointer may
// be null.
void ThrowOnTargetTurn(float a, float* turn, float* remainder, float* blend) {
    float k = 0.0f, rest = a;
    if (std::fabs(a) > 1.5708f) {
        k = std::floor(std::fabs(a));
        rest = a > 0.0f ? a - k : a + k;
        k = a > 0.0f ? k : -k;
    }
    if (turn != nullptr) *turn = k;
    if (remainder != nullptr) *remainder = rest;
    if (blend != nullptr) *blend = std::fabs(rest * 2.0f / 3.14159265f);
}

uint32_t KickPredictionSteps(float duration) {
    // Written as a negated comparison so that NaN also ends here.
    if (!(duration > 0.0f)) return 1;
    const float n = std::trunc(60.0f * duration);
    // 0.5 s gives 30 steps, while 0.01 s truncates to 0 and is raised to 1. The upper limit of
    // 6000 bounds the loop of PredictKickPoint and keeps the conversion to an integer in range.
    return n < 1.0f ? 1u : (n > 6000.0f ? 6000u : uint32_t(n));
}

BXVector3 PredictKickPoint(const BXVector3& point, const BXVector3& v0, const BXVector3& a, float duration) {
    const uint32_t n = KickPredictionSteps(duration);
    // The step comes from the duration and not from a fixed 1/60, so the steps add up to the whole
    // time: 0.51 s is 30 steps of 0.017 s.
    const float step = duration > 0.0f ? duration / float(n) : 0.0f;
    BXVector3 k = point, v = v0;
    for (uint32_t i = 0; i < n; ++i) {
        // The position moves with the velocity from the start of the step, so it must be advanced
        // before the velocity. With constant acceleration the half-square term then makes each
        // step exact apart from rounding.
        k += v * step + a * (step * step * 0.5f);
        v += a * step;
    }
    return k;
}

BXVector3 WebBreakFXPos(const BXVector3& ropeEnd, const BXVector3& heroPos) {
    BXVector3 p = heroPos;
    // Taking the rope end's height makes the direction purely horizontal. With the end at (0, 20,
    // 0) and the hero at (10, 0, 0) the effect lands at (0.7, 20, 0).
    p.y = ropeEnd.y;
    BXVector3 d = ropeEnd - p;
    const float len = d.Length();
    if (!(len > 1e-6f)) return ropeEnd;
    d *= 1.0f / len;
    return ropeEnd - d * 0.7f;
}

BXVector3 LeadWebshot(const BXVector3& start, const BXVector3& target, const BXVector3& velocity, float speed,
                      float* time) {
    if (!(speed > 0.0f) || !std::isfinite(speed)) speed = kDefaultProjectileSpeed;
    // The flight time is measured to where the target is now and is not refined for its motion. At
    // a distance of 130 and speed 65 it is 2 s, so a target moving at 3 is led by 6.
    const float t = (target - start).Length() / speed;
    if (time != nullptr) *time = t;
    return target + velocity * t;
}

MainAbilityAction PollMainAbility(const MainAbilityPoll& p, bool& promptClosed) {
    if (p.bAutopilot || !p.bAllowed || p.bRunningStartPending) return MainAbilityAction::kNone;
    if (p.bStunned && !p.bStunAllowsAbility) return MainAbilityAction::kNone;
    if (p.bActive) {
        // While the ability is active only a fresh press can stop it; energy and the toggle time
        // are not consulted.
        return p.bCurrentUsedBit0 && p.bInputPressed ? MainAbilityAction::kStop : MainAbilityAction::kNone;
    }
    if (p.uiEnergy == 0) return MainAbilityAction::kNone;
    // A closed prompt stands in for the held input.
    if (!(p.fInput > 0.0f) && !promptClosed) return MainAbilityAction::kNone;
    // Cleared even when the time or cost test below then refuses the start, so one closed prompt
    // gives one try.
    promptClosed = false;
    if (p.fSinceToggle > p.fMinToggleTime && p.uiEnergy >= p.uiCost) return MainAbilityAction::kStart;
    return MainAbilityAction::kNone;
}

// Copies the target's fields only; bHasTarget is left to the caller.
void ThrowRecord::SetTarget(const PositionHelper& target) {
    hTarget = target.GetObjHandle();
    uiTargetBone = target.GetBoneIndex();
    vTargetOffset = target.GetOffset();
    const BXMatrix3& f = target.GetFrame();
    for (uint32_t r = 0; r < 3; ++r) {
        afTargetFrame[3 * r] = f.row[r].x, afTargetFrame[3 * r + 1] = f.row[r].y, afTargetFrame[3 * r + 2] = f.row[r].z;
    }
    uiTargetOffsetType = uint32_t(target.GetOffsetType());
    ucTargetFlags = target.GetFlags();
}

namespace {

void PutV(uint8_t* at, const BXVector3& v) {
    const float f[3] = {v.x, v.y, v.z};
    std::memcpy(at, f, sizeof f);
}

BXVector3 GetV(const uint8_t* at) {
    float f[3];
    std::memcpy(f, at, sizeof f);
    return BXVector3(f[0], f[1], f[2]);
}

}  // namespace

void ThrowRecord::Write(uint8_t (&out)[kSize]) const {
    // Clearing first gives the bytes that no field covers, such as 37 to 39 and the target's class
    // word, a fixed value.
    std::memset(out, 0, kSize);
    PutV(out + kOffStart, vStart);
    PutV(out + kOffVelocity, vVelocity);
    PutV(out + kOffCameraUp, vCameraUp);
    out[kOffHasTarget] = bHasTarget ? 1 : 0;
    // The position record: class word (0 here), offset, frame, object, bone, offset type, flags.
    uint8_t* t = out + kOffTarget;
    // Offsets from here to the flags are relative to the target record at 40, so the object handle
    // at 52 lies at byte 92. Read must keep to the same layout.
    PutV(t + 4, vTargetOffset);
    std::memcpy(t + 16, afTargetFrame, sizeof afTargetFrame);
    std::memcpy(t + 52, &hTarget, 4);
    std::memcpy(t + 56, &uiTargetBone, 4);
    std::memcpy(t + 60, &uiTargetOffsetType, 4);
    t[64] = ucTargetFlags;
    std::memcpy(out + kOffThrower, &hThrower, 4);
    std::memcpy(out + kOffSpeed, &fSpeed, 4);
}

bool ThrowRecord::Read(const void* data, size_t size, ThrowRecord& r) {
    // Longer data is accepted and its tail ignored; on failure `r` is left as it was.
    if (data == nullptr || size < kSize) return false;
    const auto* in = static_cast<const uint8_t*>(data);
    r.vStart = GetV(in + kOffStart);
    r.vVelocity = GetV(in + kOffVelocity);
    r.vCameraUp = GetV(in + kOffCameraUp);
    r.bHasTarget = in[kOffHasTarget] != 0;
    const uint8_t* t = in + kOffTarget;
    r.vTargetOffset = GetV(t + 4);
    std::memcpy(r.afTargetFrame, t + 16, sizeof r.afTargetFrame);
    std::memcpy(&r.hTarget, t + 52, 4);
    std::memcpy(&r.uiTargetBone, t + 56, 4);
    std::memcpy(&r.uiTargetOffsetType, t + 60, 4);
    r.ucTargetFlags = t[64];
    std::memcpy(&r.hThrower, in + kOffThrower, 4);
    std::memcpy(&r.fSpeed, in + kOffSpeed, 4);
    return true;
}

int32_t PickGrabCandidate(const BXVector3& hero, const BXVector3& front, const BXVector3* positions, uint32_t count,
                          float range) {
    constexpr float kAheadCos = 0.5f;  // 60°
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        BXVector3 d = positions[i] - hero;
        d.y = 0.0f;
        const float distance = d.Length();
        // The negated test also drops candidates whose distance is NaN.
        if (!(distance <= range)) continue;
        // The division normalises only the candidate's direction, so `front` is expected to be a
        // unit vector. The small-distance test comes first to avoid dividing by zero.
        if (distance > 1e-6f && (d.x * front.x + d.z * front.z) / distance < kAheadCos) continue;
        // The strict comparison lets the earlier of two equally near candidates win.
        if (best < 0 || distance < bestDistance) best = int32_t(i), bestDistance = distance;
    }
    return best;
}

}  // namespace webactions
