// The hero's swing planning.
#include "GameAssets/GameLogic/BaseHero/Helper/WebSwingPlanner.h"

#include <algorithm>
#include <cmath>

#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"

namespace {

// Normals within about 40° of straight down count as a ceiling.
constexpr float kSpCeilingNormalY = -0.77f;
constexpr float kSpCeilingPush = 4.0f;
constexpr float kSpWallPush = 2.0f;
constexpr float kSpStickThreshold = 0.1f;
// 60° of turn, followed by 45° of tilt, for a swing that starts on a wall.
constexpr float kSpWallTurn = 1.0472f;
constexpr float kSpWallTilt = 0.785398f;
constexpr float kSpReach = 13.0f;
constexpr float kSpRise = 10.0f;
// 35°, added to the camera's pitch.
constexpr float kSpCamAngle = 0.610865f;
constexpr float kSpRayLift = 0.2f;
constexpr float kSpHitMargin = 0.1f;
constexpr float kSpIdealMargin = 0.5f;
constexpr float kSpPredictDeduction = 2.0f;
constexpr float kSpRetryRise = 5.0f;
constexpr float kSpLongRope = 9.0f;
constexpr float kSpArcRatio = 0.5f;
constexpr float kSpArcMargin = 0.1f;
constexpr float kSpJumpDrop = 1.25f;
constexpr float kSpDoubleJumpDrop = 3.25f;

// Missing and non-finite fields both read as 0, so no NaN from the block gets into the planning.
float SpField(const ParamFields& fields, uint32_t offset) {
    const float v = fields.F32(offset, 0.0f);
    return std::isfinite(v) ? v : 0.0f;
}

// Unit vector of v, or `fallback` when v has (nearly) no length.
BXVector3 SpUnit(const BXVector3& v, const BXVector3& fallback) {
    const float length = v.Length();
    if (!(length > 1.0e-6f) || !std::isfinite(length)) return fallback;
    return v * (1.0f / length);
}

}  // namespace

void WebSwingPlanner::ReadHeroAnchorParams(const void* heroBlock, HeroAnchorParams& out) {
    const ParamFields f(heroBlock);
    const float minDist = SpField(f, kOffMinDist);
    const float maxDist = SpField(f, kOffMaxDist);
    out.fMinHeight = SpField(f, kOffMinHeight);
    out.fMaxHeight = SpField(f, kOffMaxHeight);
    // The distance limits are kept squared, while the extended distance below keeps the plain
    // maximum.
    out.fMinDistSq = minDist * minDist;
    out.fMaxDistSq = maxDist * maxDist;
    out.fWindowX = SpField(f, kOffWindowX);
    out.fWindowY = SpField(f, kOffWindowY);
    out.fHalfWidth = SpField(f, kOffHalfWidth);
    out.fHalfHeightAbove = SpField(f, kOffHalfHeightAbove);
    out.fHalfHeightBelow = SpField(f, kOffHalfHeightBelow);
    out.fWeightAbove = SpField(f, kOffWeightAbove);
    out.fWeightBelow = SpField(f, kOffWeightBelow);
    out.fDistanceWeight = SpField(f, kOffDistanceWeight);
    out.fExtendedDist = maxDist;
}

// Loads the pendulum's limits and the anchor search's parameters from the same hero block. The
// rope length and anchor of an actual swing are filled in later by DetermineSwingParams.
void WebSwingPlanner::InitWebSwingParams(const void* heroBlock, GameObjHandle hero) {
    const ParamFields f(heroBlock);
    mPendulum.hOwner = hero;
    mPendulum.fRopeLengthB = SpField(f, kOffRopeLengthB);
    mPendulum.fRopeLengthA = SpField(f, kOffRopeLengthA);
    mPendulum.fGravityA = SpField(f, kOffGravityA);
    mPendulum.fMaxSpeedA = SpField(f, kOffMaxSpeedA);
    mPendulum.fGravityB = SpField(f, kOffGravityB);
    mPendulum.fMaxSpeedB = SpField(f, kOffMaxSpeedB);
    HeroAnchorParams params;
    ReadHeroAnchorParams(heroBlock, params);
    mAnchors.SetAnchoringParams(hero, params);
}

// Finds an anchor by casting a ray from the hero toward a wished point, without an anchor object.
// It also sets mbOnWall and mfPlannedRopeLength, which change even when it answers false; `data`
// is meaningful only on true.
bool WebSwingPlanner::GetFreeWebSwingPt(const SwingHeroState& hero, GetAnchorData& data, BXVector3* outSide,
                                        BXVector3* outWanted, const BXVector3* extraOffset) {
    AnchorWorld& world = mAnchors.World();
    BXVector3 camPos;
    BXMatrix3 camAxes(BXVector3(1.0f, 0.0f, 0.0f), BXVector3(0.0f, 1.0f, 0.0f), BXVector3(0.0f, 0.0f, 1.0f));
    world.GetCamera(camPos, camAxes);
    const BXVector3 front = camAxes.row[2];
    BXVector3 p = hero.vPos;
    BXVector3 up(0.0f, 1.0f, 0.0f);
    mbOnWall = false;
    BXVector3 n = up;
    if (hero.bContact) {
        n = SpUnit(hero.vContactNormal, up);
        // The start point is moved off the touched surface along its normal, farther from a
        // ceiling than from a wall or floor. Only a surface that is neither ceiling nor floor
        // selects the wall branch below.
        if (n.y < kSpCeilingNormalY) {
            p += n * kSpCeilingPush;
        } else {
            p += n * kSpWallPush;
            if (!PhysicUtil::IsFloor(n)) mbOnWall = true;
        }
        up = n;
    }
    // The stick decides when it is pushed far enough, otherwise the camera's flattened front does.
    // A camera looking straight up or down has no flat direction, so +Z is used.
    BXVector3 dir = hero.fStickMagnitude > kSpStickThreshold
                        ? SpUnit(hero.vStickDir, BXVector3(0.0f, 0.0f, 1.0f))
                        : SpUnit(BXVector3(front.x, 0.0f, front.z), BXVector3(0.0f, 0.0f, 1.0f));
    // A quarter turn of the direction in the ground plane: facing +Z, the left hand gives -X and
    // the right hand +X.
    BXVector3 side = hero.bLeftHand ? BXVector3(-dir.z, 0.0f, dir.x) : BXVector3(dir.z, 0.0f, -dir.x);
    if (outSide != nullptr) *outSide = side;

    BXVector3 wanted = p;
    if (mbOnWall) {
        BXMatrix3 frame;
        frame.FromAtAndWantedUp(n, BXVector3(0.0f, 1.0f, 0.0f));
        // The sign follows which side of the wall's frame the wished direction points to; a
        // direction with no sideways part takes the positive turn.
        const float turn = dir * frame.row[0] <= 0.0f ? kSpWallTurn : -kSpWallTurn;
        BXVector3 out = n;
        out.Rotate(frame.row[1], turn);
        out.Rotate(frame.row[0], kSpWallTilt);
        wanted += out * kSpReach;
    } else if (hero.bAdjustWithCam) {
        // The inner clamp keeps rounding from pushing asin out of its domain. A level camera asks
        // for 35° before the anchor limits are applied.
        const float a = std::clamp(std::asin(std::clamp(front.y, -1.0f, 1.0f)) + kSpCamAngle, skfMinAnchorAngle,
                                   skfMaxAnchorAngle);
        const float m = std::cos(a) * skfIdealWebLength;
        // The height is what remains of the ideal length after its horizontal share, so the wished
        // point lies at that length: at 35° about 0.82 of it goes forward and 0.57 up.
        wanted += BXVector3(dir.x * m, std::sqrt(std::max(skfIdealWebLength * skfIdealWebLength - m * m, 0.0f)), dir.z * m);
    } else {
        wanted += dir * kSpReach;
        wanted.y += kSpRise;
    }
    // Applied last, so a retry's raise works the same in all three branches.
    if (extraOffset != nullptr) wanted += *extraOffset;
    if (outWanted != nullptr) *outWanted = wanted;

    PSRayIntersectionIn ray;
    // The origin is lifted along the surface normal, or straight up without contact, while the
    // delta still runs from `p`. The whole ray is therefore shifted by 0.2.
    ray.vOrigin = p + up * kSpRayLift;
    ray.vDelta = wanted - p;
    ray.fRadius = 0.0f;
    ray.uiFlags = kFreeRayFlags;
    ray.uiObjMask = kFreeRayObjMask;
    ray.uiEnvMask = kFreeRayEnvMask;
    ray.uiEnvExcludedMask = kFreeRayEnvExcluded;
    ray.hIgnored = hero.hHero;
    // The rays also meet the areas' fences: a free anchor beyond a fence is refused, as a web node
    // behind one is (the swing would pull the hero through the fence into the next area).
    ray.uiEnvMask |= AnchorHelper::kFenceSurface;
    const auto fenceOnly = [](const PSRayIntersectionOut& h) {
        // A surface that also carries one of the ordinary bits counts as a normal hit and not as a
        // fence.
        return (h.uiMask & kFreeRayEnvMask) == 0 && (h.uiMask & AnchorHelper::kFenceSurface) != 0;
    };
    PSRayIntersectionOut hit;
    float rope;
    data.ucOnSurface = 0;
    if (world.RayIntersect(ray, hit) == 0) {
        p = wanted;
        // Nothing was met, so the anchor is the wished point in mid-air and the rope gets the
        // ideal length less 0.5, whatever the real distance.
        rope = skfIdealWebLength - kSpIdealMargin;
    } else {
        if (fenceOnly(hit)) return false;
        // The second ray aims 0.1 above the first hit, to see whether the way just over that spot
        // is open.
        wanted = BXVector3(hit.vPoint.x, hit.vPoint.y + kSpHitMargin, hit.vPoint.z);
        ray.vDelta = wanted - p;
        PSRayIntersectionOut second;
        if (world.RayIntersect(ray, second) == 0) {
            rope = std::min(BXVector3(ray.vDelta).Length(), skfIdealWebLength - kSpIdealMargin);
            p = wanted;
        } else {
            if (fenceOnly(second)) return false;
            // Still blocked: the anchor goes 0.1 below the second hit and is marked as lying on a
            // surface.
            const BXVector3 q(second.vPoint.x, second.vPoint.y - kSpHitMargin, second.vPoint.z);
            rope = (p - q).Length();
            p = q;
            data.ucOnSurface = 1;
        }
    }
    data.vPoint = p;
    data.hAnchor = kInvalidGameObjHandle;
    mfPlannedRopeLength = rope;
    // The negated comparison also refuses a NaN length. A point the world does not accept for
    // swinging is refused here too.
    if (!(rope >= skfMinimumRopeLength) || !world.IsWebSwingPoint(p)) return false;
    data.Params.hPath = kInvalidGameObjHandle;
    return true;
}

// Shortens the rope where the swing's arc would run into something. GetFreeWebSwingPt has to run
// first, because its planned length is the answer when the arc is clear.
float WebSwingPlanner::GetPathPredictionRopeLength(const SwingHeroState& hero, const GetAnchorData& data) {
    AnchorWorld& world = mAnchors.World();
    const BXVector3 anchor = data.vPoint;
    const BXVector3 d = hero.vPos - anchor;
    // A hero straight below the anchor gives a zero cross product; the previous plane normal is
    // then kept.
    mvSwingPlaneNormal = SpUnit(d.Cross(BXVector3(0.0f, 1.0f, 0.0f)), mvSwingPlaneNormal);
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // An anchor straight above the hero gives the arc no direction: the planned length stands.
    if (!(flat > 0.0f) || !std::isfinite(flat)) return mfPlannedRopeLength;
    TestArcCircleCollisionInputData arc;
    arc.vCentre = anchor;
    arc.vStart = hero.vPos;
    // The arc ends on the far side of the anchor from the hero, slightly above the anchor's
    // height.
    arc.vEnd = anchor + BXVector3(-d.x / flat, 0.01f, -d.z / flat);
    arc.fRadius = d.Length();
    arc.uiEnvMask = kArcMask;
    arc.uiEnvExcludedMask = kArcMode;
    arc.fLowerNormalBound = 0.0f;
    arc.fUpperNormalBound = 0.0f;
    float distance = 0.0f;
    BXVector3 hit;
    if (!world.TestArcCircleCollision(arc, distance, hit)) return mfPlannedRopeLength;
    // A collision at least half a radius from the anchor only trims the rope: radius 20 and
    // distance 15 give 14.9. A distance of 8 is a ratio of 0.4 and goes on to the two rays below.
    if (distance / arc.fRadius >= kSpArcRatio) return distance - kSpArcMargin;
    // The upward ray starts 3.1 below the hit and is 3 long, so it stops 0.1 short of the hit
    // itself.
    const BXVector3 lower = hit + BXVector3(0.0f, -3.1f, 0.0f);
    PSRayIntersectionIn ray;
    ray.vOrigin = lower;
    ray.vDelta = BXVector3(0.0f, 3.0f, 0.0f);
    ray.fRadius = 0.0f;
    ray.uiEnvMask = kFloorRayMask;
    ray.hIgnored = hero.hHero;
    PSRayIntersectionOut out;
    // When either ray is blocked, the rope becomes the height of the anchor above the hero, so the
    // bottom of the swing is level with the hero. If the anchor is not higher, the caller's
    // minimum test rejects the result.
    if (world.RayIntersect(ray, out) != 0) return anchor.y - hero.vPos.y;
    ray.vOrigin = hero.vPos;
    ray.vDelta = lower - hero.vPos;
    ray.uiEnvMask = kPathRayMask;
    if (world.RayIntersect(ray, out) != 0) return anchor.y - hero.vPos.y;
    return distance - kSpArcMargin;
}

// Only ever shortens the rope, and only in the listed states. With the anchor at 20 and the hero
// at 5 the cap is 15 when idle or running, 16.25 in a jump and 18.25 in a double jump, where the
// swing may dip lower.
void WebSwingPlanner::FineTunePredictedPathRope(const SwingHeroState& hero, float& length, float anchorHeight) {
    const float y = hero.vPos.y;
    float cap;
    switch (hero.uiState) {
    case kState_Idle:
    case kState_Run:
        cap = anchorHeight - y;
        break;
    case kState_Jump:
    case kState_JumpOut:
        cap = anchorHeight - (y - kSpJumpDrop);
        break;
    case kState_DoubleJump:
        cap = anchorHeight - (y - kSpDoubleJumpDrop);
        break;
    default:
        return;
    }
    length = std::min(length, cap);
}

// Plans a swing by recursion, each retry using up one attempt. The pendulum and current anchor are
// written only at the end of a successful level, so a failed plan leaves them as they were.
bool WebSwingPlanner::DetermineSwingParams(const SwingHeroState& hero, uint32_t attempts, const BXVector3* extraOffset) {
    if (attempts == 0) return false;
    const BXVector3 higher(0.0f, kSpRetryRise, 0.0f);
    GetAnchorData data;
    BXVector3 side, wanted;
    if (!GetFreeWebSwingPt(hero, data, &side, &wanted, extraOffset)) {
        // The retry's raise of 5 replaces the caller's own offset.
        return DetermineSwingParams(hero, attempts - 1, &higher);
    }
    float length = GetPathPredictionRopeLength(hero, data) - kSpPredictDeduction;
    if (!(length >= skfMinimumRopeLength)) return DetermineSwingParams(hero, attempts - 1, &higher);
    // A rope under 9 is usable but short, so a higher anchor is tried while attempts remain: a
    // predicted 10.5 becomes 8.5 and triggers it. If that try succeeds, its result has already
    // been stored; otherwise this shorter one is used.
    if (attempts - 1 != 0 && length < kSpLongRope) {
        // A failed retry must not leave its planning behind.
        const float planned = mfPlannedRopeLength;
        const BXVector3 normal = mvSwingPlaneNormal;
        const bool onWall = mbOnWall;
        if (DetermineSwingParams(hero, attempts - 1, &higher)) return true;
        mfPlannedRopeLength = planned;
        mvSwingPlaneNormal = normal;
        mbOnWall = onWall;
    }
    FineTunePredictedPathRope(hero, length, data.vPoint.y);
    // The state's cap may have cut the length below the minimum checked earlier, so it is raised
    // again.
    length = std::max(length, skfMinimumRopeLength);
    mPendulum.fRopeLength = length;
    mCurrentAnchor = data;
    mPendulum.vAnchor = data.vPoint;
    // Both pendulum anchors start at the same point.
    mPendulum.vSecondAnchor = data.vPoint;
    mvSwingSide = side;
    mvSwingAnchor = data.vPoint;
    return true;
}
