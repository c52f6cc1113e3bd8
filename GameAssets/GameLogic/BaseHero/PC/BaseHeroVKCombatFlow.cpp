/*
 * Supplies the arithmetic and small decisions behind the hero's combat moves: where a target lies,
 * how far root motion is scaled, whether a strike, rush or area reaches, and how a charge or
 * aerial path advances. The functions work only on their arguments and constant tables, so
 * whatever lasts between calls lives in objects the caller owns. Charge and aerial steps change
 * the state passed to them, once per call with that call's time step. The two hit lists use the
 * invalid handle as their empty mark and need Clear before a new blow. Many functions answer
 * non-finite or degenerate input with a neutral value, so that it does not spread into movement.
 */
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVKCombatFlow.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"

namespace combatflow {

namespace {
bool Finite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The flat unit direction from `from` to `to`; unit Z when they coincide on the ground plane.
BXVector3 FlatUnit(const BXVector3& from, const BXVector3& to) {
    BXVector3 d(to.x - from.x, 0.0f, to.z - from.z);
    const float len = d.Length();
    if (!(len > 1e-6f) || !std::isfinite(len)) return BXVector3(0.0f, 0.0f, 1.0f);
    return d * (1.0f / len);
}
}  // namespace

// Expects unit vectors, since the dot product is compared with kRelativeBorder as a cosine. A
// value exactly on the border belongs to no side. Between the borders the sign along up x forward
// decides: with up (0,1,0) and forward (0,0,1) that axis is (1,0,0), so a dir of (1,0,0) is
// kRel_Left.
uint32_t RelativePosition(const BXVector3& forward, const BXVector3& dir, const BXVector3& up) {
    if (!Finite(forward) || !Finite(dir) || !Finite(up) || dir.SquaredLength() <= 1e-12f) return kRel_None;
    const float d = dir * forward;
    if (d > kRelativeBorder) return kRel_Ahead;
    if (d < -kRelativeBorder) return kRel_Behind;
    if (d == kRelativeBorder || d == -kRelativeBorder) return kRel_None;
    // Only a dir within about 0.001 of up counts here. Straight down goes on to the side test,
    // where its dot product is 0 and the answer is kRel_Left.
    if ((dir - up).SquaredLength() < 1e-6f) return kRel_AlongUp;
    return dir * up.Cross(forward) >= 0.0f ? kRel_Left : kRel_Right;
}

// With aheadOffset the target is first moved one unit along the level part of forward, which
// favours ahead: from a hero at the origin facing +Z, a target at (1,0,0) becomes (1,0,1) and its
// cosine rises from 0 to 0.707. The target is taken by value, so the caller's copy stays as it
// was.
uint32_t DirectionType(const BXVector3& hero, const BXVector3& forward, const BXVector3& up, BXVector3 target,
                       bool aheadOffset) {
    if (aheadOffset) {
        BXVector3 flat(forward.x, 0.0f, forward.z);
        const float len = flat.Length();
        if (len > 1e-6f) target += flat * (1.0f / len);
    }
    BXVector3 to = target - hero;
    const float sq = to.SquaredLength();
    if (!(sq > 1e-6f) || !std::isfinite(sq)) return kRel_None;
    return RelativePosition(forward, to * (1.0f / std::sqrt(sq)), up);
}

// Level means strictly inside the band; a height exactly on either edge gives kHeight_None, as
// does a non-finite one.
uint32_t HeightType(float h) {
    if (!std::isfinite(h)) return kHeight_None;
    if (h > kHeightBand) return kHeight_Above;
    if (h < -kHeightBand) return kHeight_Below;
    if (h == kHeightBand || h == -kHeightBand) return kHeight_None;
    return kHeight_Level;
}

// Gives the factor for the animation's own travel. With limit 3, an animation of 4 is cut to 0.75;
// one of 2 with wanted 1 gives 0.5. For an animation of 2 with wanted 5, clampToWanted leaves the
// scale at 1, while without it the result is 2.5.
float MoveByAnimScale(bool clampToWanted, float wanted, float limit, float animDistance) {
    float s;
    if (animDistance >= 1e-6f && animDistance > limit) {
        s = limit / animDistance;
    } else if (animDistance == 0.0f || (clampToWanted && wanted > limit)) {
        s = 1.0f;
    } else {
        s = wanted / animDistance;
    }
    return std::isfinite(s) ? s : 1.0f;
}

// Results 1 and 2 keep the whole distance, and any result other than 1, 2 or 3 allows none. For 3
// a larger fraction means a shorter way: 0 keeps the distance, 1 gives 0, and 0.5 with distance 4
// gives 2 less half of kLedgeMargin. A non-finite fraction counts as 1, the shortest way.
float LedgeClampedDistance(uint32_t rayResult, float fraction, float distance) {
    if (!std::isfinite(distance) || distance < 0.0f) return 0.0f;
    if (rayResult == 1 || rayResult == 2) return distance;
    if (rayResult == 3) {
        const float r = std::isfinite(fraction) ? std::fmin(std::fmax(fraction, 0.0f), 1.0f) : 1.0f;
        return std::fmax((1.0f - r) * (distance + kLedgeMargin) - kLedgeMargin, 0.0f);
    }
    return 0.0f;
}

// Cases 6 and 7 drop the height difference and point from the contact toward one of the two
// positions. An unknown value gives unit Z, so the caller still gets a usable direction.
BXVector3 HitDirFromWanted(uint32_t wanted, const BXVector3& right, const BXVector3& up, const BXVector3& forward,
                           const BXVector3& point, const BXVector3& controlled, const BXVector3& other) {
    switch (wanted) {
        case 0: return -right;
        case 1: return right;
        case 2: return up;
        case 3: return -up;
        case 4: return forward;
        case 5: return -forward;
        case 6: return FlatUnit(point, controlled);
        case 7: return FlatUnit(point, other);
        default: return BXVector3(0.0f, 0.0f, 1.0f);
    }
}

// Reads the record by byte copies, so data needs no alignment. On false, out is left untouched; a
// non-finite point or normal does not refuse the contact but becomes zero.
bool ContactFromRayHit(const void* data, uint32_t size, PhysicPrimCollision_MsgData& out) {
    constexpr uint32_t kRecordSize = 72;
    if (data == nullptr || size < kRecordSize) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto word = [bytes](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    const auto vector = [bytes](size_t at) {
        float f[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(f, bytes + at, sizeof f);
        const BXVector3 v(f[0], f[1], f[2]);
        return Finite(v) ? v : BXVector3(0.0f, 0.0f, 0.0f);
    };
    // Both the delivered size and the size the record states for itself must cover 72 bytes before
    // any later field is read.
    if (word(0) != PSRayIntersectionOut::kTag || word(4) < kRecordSize) return false;
    const GameObjHandle object = word(offsetof(PSRayIntersectionOut, hObject));
    if (object == kInvalidGameObjHandle) return false;
    out = PhysicPrimCollision_MsgData();
    out.hOther = object;
    out.uiOwnPrimitiveId = word(offsetof(PSRayIntersectionOut, uiUser));
    out.uiOtherPrimitiveId = word(offsetof(PSRayIntersectionOut, iPrimitive));
    out.vPoint = vector(offsetof(PSRayIntersectionOut, vPoint));
    out.vNormal = vector(offsetof(PSRayIntersectionOut, vNormal));
    return true;
}

void HitList::Clear() {
    for (GameObjHandle& h : ahObjects) h = kInvalidGameObjHandle;
}

// Ask only about a real handle: the invalid one matches any slot still empty.
bool HitList::Contains(GameObjHandle object) const {
    for (GameObjHandle h : ahObjects) {
        if (h == object) return true;
    }
    return false;
}

// Slots fill from the front and are emptied only all together, so the first empty slot proves the
// object is not listed. When the list is full a new object is still admitted but not remembered,
// so it will be admitted again.
bool HitList::Admit(GameObjHandle object) {
    if (object == kInvalidGameObjHandle) return false;
    for (GameObjHandle& h : ahObjects) {
        if (h == object) return false;
        if (h == kInvalidGameObjHandle) {
            h = object;
            return true;
        }
    }
    return true;
}

// The search ends at the end node, at count or at the capacity, whichever comes first, and the
// first matching row wins.
GameObjHandle FindComboHitFX(const ComboHitFX* table, uint32_t count, uint32_t node, uint32_t variant) {
    if (table == nullptr) return kInvalidGameObjHandle;
    if (count > kComboFXCapacity) count = kComboFXCapacity;
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].uiNode == kComboFXEndNode) break;
        if (table[i].uiNode == node && table[i].uiVariant == variant) return table[i].hEffect;
    }
    return kInvalidGameObjHandle;
}

uint32_t FreezeFlags(bool audio, float endFactor) {
    uint32_t flags = 0x20;
    if (audio) flags += 8;
    if (endFactor != 1.0f) flags += 6;
    return flags;
}

// Zero stands for not given, so a deliberate zero is replaced too. The block's order is hold,
// scale, blend in, blend out, with the first two the other way round from the lines below.
FreezeFrameOnHitData FillMissing(FreezeFrameOnHitData data, const float blockFields[4]) {
    if (blockFields == nullptr) return data;
    if (data.fScale == 0.0f) data.fScale = blockFields[1];
    if (data.fHold == 0.0f) data.fHold = blockFields[0];
    if (data.fBlendIn == 0.0f) data.fBlendIn = blockFields[2];
    if (data.fBlendOut == 0.0f) data.fBlendOut = blockFields[3];
    return data;
}

uint32_t StartCombatGrunt(uint32_t enemyClass) {
    struct Row {
        uint32_t uiGrunt;
        uint32_t auiClasses[6];
    };
    static constexpr uint32_t kNo = 0xFFFFFFFFu;
    static const Row kRows[] = {
        {30, {4, 8, 31, 32, 33, 34}}, {31, {13, 26, kNo, kNo, kNo, kNo}}, {32, {7, 27, kNo, kNo, kNo, kNo}},
        {33, {9, 28, kNo, kNo, kNo, kNo}}, {34, {16, kNo, kNo, kNo, kNo, kNo}}, {35, {3, kNo, kNo, kNo, kNo, kNo}},
        {36, {10, 35, 36, kNo, kNo, kNo}}, {37, {17, 29, kNo, kNo, kNo, kNo}}, {38, {14, kNo, kNo, kNo, kNo, kNo}},
        {39, {15, kNo, kNo, kNo, kNo, kNo}}, {40, {1, kNo, kNo, kNo, kNo, kNo}}, {41, {11, 37, 38, kNo, kNo, kNo}},
        {42, {20, 21, 39, kNo, kNo, kNo}}, {44, {5, kNo, kNo, kNo, kNo, kNo}}, {45, {2, kNo, kNo, kNo, kNo, kNo}},
        {46, {12, kNo, kNo, kNo, kNo, kNo}},
    };
    // Must come before the search: the short rows are padded with this same value, so it would
    // match the padding of the second row and return 31.
    if (enemyClass == kNo) return kNo;
    for (const Row& row : kRows) {
        for (uint32_t c : row.auiClasses) {
            if (c == enemyClass) return row.uiGrunt;
        }
    }
    return kNo;
}

// Returns at most one event per call. After kRelease it stays silent until the caller resets the
// state, as bReleased is not cleared here. While held, the timer runs only below the top level and
// with the reward unlocked.
ChargeEvent UpdateCharge(ChargeState& s, float dt, bool held, bool rewardUnlocked) {
    if (s.bReleased) return ChargeEvent::kNone;
    if (s.bCharging) {
        if (held) {
            if (s.uiLevel >= ChargeState::kMaxLevel || !rewardUnlocked) return ChargeEvent::kNone;
            s.fTimer += dt;
            if (s.fTimer <= ChargeState::kStepTime) return ChargeEvent::kNone;
            s.fTimer = 0.0f;
            ++s.uiLevel;
            return ChargeEvent::kLevelUp;
        }
        // Letting go falls through to the release steps in the same call; from then on held is no
        // longer looked at.
        s.bCharging = false;
    }
    // A charge let go at level 0 is still carried to level 1, using the time already gathered, so
    // a quick tap reports kLevelUp before kRelease.
    if (s.uiLevel == 0) {
        s.fTimer += dt;
        if (s.fTimer <= ChargeState::kStepTime) return ChargeEvent::kNone;
        s.fTimer = 0.0f;
        s.uiLevel = 1;
        return ChargeEvent::kLevelUp;
    }
    // The delay runs only after letting go with a level reached: 0.5 with steps of 0.25 releases
    // on the second call.
    if (s.fDelay > 0.0f) {
        s.fDelay -= dt;
        if (s.fDelay > 0.0f) return ChargeEvent::kNone;
    }
    s.bReleased = true;
    return ChargeEvent::kRelease;
}

}  // namespace combatflow

namespace combatflow {

// The checks run in order and the first failure names the verdict; forced lifts only the upper
// distance limit.
StrikeVerdict JudgeWebStrike(float distance, float minDistance, float maxDistance, bool forced, const BXVector3& hero,
                             const BXVector3& target, float minDownAngleDeg) {
    if (distance > maxDistance && !forced) return StrikeVerdict::kTooFar;
    // Written in the negative so that a NaN distance, which passes the test above, is refused
    // here.
    if (!(distance >= minDistance)) return StrikeVerdict::kTooClose;
    BXVector3 dir = target - hero;
    const float len = dir.Length();
    if (!(len > 1e-6f) || !std::isfinite(len)) return StrikeVerdict::kNoDirection;
    dir = dir * (1.0f / len);
    // Rounding can push the value just past 1, where acos would return NaN. The angle is measured
    // from straight down: a target 10 below and 10 aside is at 45 degrees and passes a minimum of
    // 30, while 10 below and 2 aside is about 11 and too steep.
    const float down = std::fmin(1.0f, std::fmax(-1.0f, -dir.y));
    if (std::acos(down) <= minDownAngleDeg * 0.017453292f) return StrikeVerdict::kTooSteep;
    return StrikeVerdict::kStrike;
}

const char* StrikeVerdictName(StrikeVerdict verdict) {
    switch (verdict) {
        case StrikeVerdict::kStrike: return "struck";
        case StrikeVerdict::kTooFar: return "too far";
        case StrikeVerdict::kTooClose: return "too close";
        case StrikeVerdict::kNoDirection: return "no direction";
        case StrikeVerdict::kTooSteep: return "too steep";
    }
    return "?";
}

// Stretches the evade step to end 3 units beyond the target distance: distance 5 with a step of
// (3, 4) gives 8 / 5 = 1.6.
float EvadeScale(float targetDistance, float stepX, float stepZ) {
    float step = 0.0f;
    if (stepZ == 0.0f) {
        step = std::fabs(stepX);
    } else if (stepX == 0.0f) {
        step = std::fabs(stepZ);
    } else {
        step = std::sqrt(stepX * stepX + stepZ * stepZ);
    }
    if (!(step > 1e-6f) || !std::isfinite(step)) return 1.0f;
    return (targetDistance + 3.0f) / step;
}

// The lock distance is tested first, with or without a target. With lock 10, a squared distance of
// 100 is held; at 64 a target is chosen unless preferForward is set, because that accepts targets
// only within 7 units.
AerialGoal ChooseAerialGoal(bool hasTarget, float squaredDistance, float lockDistance, bool preferForward) {
    if (squaredDistance >= lockDistance * lockDistance) return AerialGoal::kHeld;
    if (hasTarget && (!preferForward || squaredDistance <= 49.0f)) return AerialGoal::kTarget;
    return AerialGoal::kForward;
}

// With a unit front, a hit ends the path one unit short of the hit point, not on it.
BXVector3 ForwardAerialGoal(const BXVector3& start, const BXVector3& front, float reach, bool hit, const BXVector3& hitPoint) {
    return hit ? hitPoint - front : start + front * reach;
}

// A held path neither advances nor finishes. Otherwise x is the finished share of the duration,
// and a duration of zero or less finishes on the first step.
bool StepAerial(AerialPath& path, float dt, float duration, float& x) {
    if (path.fTimer == kAerialHeld) {
        x = 0.0f;
        return false;
    }
    path.fTimer += dt;
    x = duration > 0.0f ? std::fmin(1.0f, std::fmax(0.0f, path.fTimer / duration)) : 1.0f;
    return x >= 1.0f;
}

// The limit is a squared length, about 4.47 units, and an offset exactly to the side still counts
// as in front.
bool RushReaches(const BXVector3& offset, const BXVector3& front) {
    return offset.SquaredLength() <= 20.0f && offset * front >= 0.0f;
}

// Angles are in degrees to either side of front, and 180 or more switches that test off. With a
// half angle of 45, 1 aside and 2 ahead is about 27 degrees and inside. The distance itself is not
// tested here, so the caller has to limit it, as the radius in the area request does.
bool IsInArea(const AreaShape& area, const BXVector3& v, const BXVector3& right, const BXVector3& up,
              const BXVector3& front) {
    constexpr float kDegToRad = 0.017453292f;
    const float f = v * front;
    if (area.fHorizontalHalfAngle < 180.0f && std::atan2(std::fabs(v * right), f) > area.fHorizontalHalfAngle * kDegToRad) {
        return false;
    }
    if (area.fVerticalHalfAngle < 180.0f && std::atan2(std::fabs(v * up), f) > area.fVerticalHalfAngle * kDegToRad) {
        return false;
    }
    // Bounds that both reach the radius set no height limit. With radius 3 and bounds -1 and 1, a
    // point 2 up is outside.
    if (std::fabs(area.fUpper) >= area.fRadius && std::fabs(area.fLower) >= area.fRadius) return true;
    const float e = v * up;
    return area.fLower <= e && e <= area.fUpper;
}

void AreaHitList::Clear() {
    for (GameObjHandle& h : ahObjects) h = kInvalidGameObjHandle;
}

// False covers an invalid handle, a repeat and a full list alike, so it does not prove that the
// object is listed.
bool AreaHitList::Record(GameObjHandle object) {
    if (object == kInvalidGameObjHandle) return false;
    for (GameObjHandle h : ahObjects) {
        if (h == object) return false;
    }
    for (GameObjHandle& h : ahObjects) {
        if (h == kInvalidGameObjHandle) {
            h = object;
            return true;
        }
    }
    return false;
}

uint32_t AreaHitList::Count() const {
    uint32_t n = 0;
    for (GameObjHandle h : ahObjects) n += h != kInvalidGameObjHandle ? 1u : 0u;
    return n;
}

}  // namespace combatflow
