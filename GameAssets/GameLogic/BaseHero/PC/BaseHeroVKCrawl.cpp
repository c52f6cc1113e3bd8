// The hero's wall crawl: the surface type, the stick on the surface, the sphere that moves on it
// each physics step, the body's orientation from the surface probes, contacts while crawling,
// the ways onto a surface (from the ground, the air, forced) and the tests that leave it, the
// hook probe, obstacles and the detach test. The crawl states are in BaseHeroVKCrawlStates.cpp.
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSCollisionMap.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

// Means no state in the fields that remember one, such as muiCrawlAfterTransit and
// muiCrawlSavedState.
constexpr uint32_t kCrawlNoState = 0xFFFF;
constexpr float kCrawlPi = 3.1415927f;
constexpr uint32_t kMat_Floor = 0x400000, kMat_Ceiling = 0x800000, kMat_Wall = 0x1000000;
// Combined masks: kMat_Crawlable contains the bit of kMat_CrawlMaterial, the second adds
// kMat_OffLimit to it, and the third is the wall and ceiling bits together. A test with one of
// these passes when any single bit matches.
constexpr uint32_t kMat_Crawlable = 0x280000, kMat_CrawlableOrOffLimit = 0x20280000, kMat_WallOrCeiling = 0x1800000;
constexpr uint32_t kMat_OffLimit = 0x20000000, kMat_CrawlMaterial = 0x200000;
// The integrator's sphere (16.126's values) and the probes' (obstacles, limbs).
constexpr uint32_t kMoveMask = 0x2290101, kMoveSupport = 0x280000, kMoveSupportExcluded = 0x10000;
// Unlike the movement masks these include 0x400000, the floor bit, both for collision and for
// support, so a probe may run on over a floor that the crawl itself does not take as support.
constexpr uint32_t kProbeMask = 0x02690101, kProbeSupport = 0x00680000, kProbeSupportExcluded = 0x00010000;
constexpr uint32_t kFlags_Continue = SphereMoveOnWallInputData::kFlag_EdgeSliding | SphereMoveOnWallInputData::kFlag_Continue;
constexpr uint32_t kFlags_Fresh = SphereMoveOnWallInputData::kFlag_EdgeSliding;

bool CrawlFinite(const BXVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Normalizes, or gives the fallback when the length is tiny, NaN or infinite. The fallback is
// returned as it is, so it must already be a unit vector unless the caller wants zero to mean no
// direction.
BXVector3 CrawlUnit(const BXVector3& v, const BXVector3& fallback) {
    const float l = v.Length();
    return l > 1e-6f && std::isfinite(l) ? v * (1.0f / l) : fallback;
}

float CrawlAngle(const BXVector3& a, const BXVector3& b) { return MathUtil::Get3DVectorAngle(a, b); }

// Without a material the flags are 0, and GetCrawlType then decides by the normal alone.
uint32_t HitFlags(const SphereMoveOnWallOutputData& out) {
    return out.pMaterial != nullptr ? out.pMaterial->mAttrib.uiCollisionMask : 0u;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules

uint32_t BaseHeroVK::GetCrawlType(uint32_t flags, const BXVector3& normal) {
    // The material's own marking wins over the slope, with floor tested before ceiling and ceiling
    // before wall. Unmarked surfaces go by the normal: above 0.6 is within about 53 degrees of
    // level and a floor, below -0.77 a ceiling, anything between a wall. An unmarked slope with a
    // normal y of 0.5 is therefore crawled as a wall.
    if ((flags & kMat_Floor) != 0) return kCrawl_Floor;
    if ((flags & kMat_Ceiling) != 0) return kCrawl_Ceiling;
    if ((flags & kMat_Wall) != 0) return kCrawl_Wall;
    if (normal.y < -0.77f) return kCrawl_Ceiling;
    if (normal.y > 0.6f) return kCrawl_Floor;
    return kCrawl_Wall;
}

// Folds a missing physics API and any result outside 0..6 into 6, so callers need to know only
// that range. They take 3 as having lost the surface, 5 as stopped by an obstacle and 6 as no
// usable answer.
int32_t BaseHeroVK::CrawlSphereMove(SphereMoveOnWallInputData& in, SphereMoveOnWallOutputData& out) {
    if (gpAPIPhysic == nullptr) return 6;
    const int32_t r = gpAPIPhysic->WallCrawlSphereMoveOnWall(in, out);
    return r >= 0 && r <= 6 ? r : 6;
}

BXVector3 BaseHeroVK::CrawlMeanNormal(const BXVector3& front, const BXVector3& back, const BXVector3& right,
                                      const BXVector3& frontTarget) {
    const float a = CrawlAngle(front, back);
    BXVector3 mean;
    // From 179 degrees apart the cross product of the two normals is too short to give an axis.
    // The axis then comes from the body's right vector with its part along the front normal
    // removed.
    if (a >= 3.1241398f) {
        const BXVector3 axis = CrawlUnit(right - front * (right * front), MathUtil::GetPerpendicularAxis(front));
        mean = front;
        mean.Rotate(axis, a * 0.5f);
    } else if (a < 0.01745329f) {
        // Below 1 degree there is no reliable axis either, and the front's target serves as the
        // mean.
        mean = frontTarget;
    } else {
        mean = front;
        mean.Rotate(CrawlUnit(back.Cross(front), MathUtil::GetPerpendicularAxis(front)), a * 0.5f);
    }
    return CrawlUnit(mean, front);
}

// A surface whose normal points clearly up takes clip 167 whether the hero comes from the air or
// the ground; the air matters only for steeper ones.
uint32_t BaseHeroVK::CrawlTransitAnim(float normalY, bool fromAir) {
    if (normalY > 0.5f) return 167;
    return fromAir ? 168 : 166;
}

// Picks the idle clip by the signed angle to turn: under 25 degrees either way the plain idle,
// from 135 degrees the pair 173 and 174, between them 175 and 176, with the sign choosing within a
// pair. An angle of -1 rad, about 57 degrees, gives 176 with mode 16 and a blend of 0.05. Either
// output pointer may be null.
uint32_t BaseHeroVK::CrawlIdleAnimFor(float a, uint32_t* mode, float* blend) {
    uint32_t slot, m;
    float b;
    if (std::fabs(a) >= 2.3561945f) {
        slot = a >= 0.0f ? 173 : 174, m = 16, b = 0.05f;
    } else if (std::fabs(a) < 0.43633232f) {
        slot = 172, m = 1, b = 0.25f;
    } else {
        slot = a >= 0.0f ? 175 : 176, m = 16, b = 0.05f;
    }
    if (mode != nullptr) *mode = m;
    if (blend != nullptr) *blend = b;
    return slot;
}

// Swapping a and b flips the result, so callers have to check its side themselves, as
// UpdateCrawlOri does. Parallel or zero vectors give the fallback.
BXVector3 BaseHeroVK::CrawlProbeNormal(const BXVector3& a, const BXVector3& b, const BXVector3& fallback) {
    return CrawlUnit(a.Cross(b), fallback);
}

// ---------------------------------------------------------------------------------------------
// The stick on the surface

BXVector3 BaseHeroVK::GetCrawlInput(float* magnitude) {
    if ((mucCrawlFlags & kCrawlFlag_Confined) != 0) return GetConfinedCrawlInput(magnitude);
    float x = 0.0f, y = 0.0f;
    float m = GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY);
    if (!std::isfinite(m)) m = 0.0f;
    if (magnitude != nullptr) *magnitude = m;
    // While stunned the stick direction is turned by an angle that grows with its deflection, up
    // to mfStunnedFactor. The magnitude already handed to the caller is not changed by it.
    if (mbStunned && m > 0.0f) {
        const float turn = std::fmin(m, mfStunnedFactor) * mfStunnedDriftAngle;
        const float c = std::cos(turn), s = std::sin(turn);
        const float nx = x * c - y * s, ny = x * s + y * c;
        x = nx, y = ny;
    }
    bool fresh = true;
    if (mbCrawlPrevStick && m > 0.0f) {
        // The stick counts as newly aimed once it has turned more than 0.6 rad from the stored
        // direction. The upper bound takes care of the wrap at pi: angles of 3.1 and -3.1 differ
        // by 6.2 in plain numbers, which is above 5.68, so this is rightly seen as hardly any
        // turn.
        const float turn = std::fabs(std::atan2(y, x) - std::atan2(mafCrawlPrevStick[1], mafCrawlPrevStick[0]));
        fresh = turn > 0.6f && turn < 2.0f * kCrawlPi - 0.6f;
        if (fresh) mucCrawlFlags = uint8_t(mucCrawlFlags & ~(kCrawlFlag_Released | 0x08));
    }
    if (!(m > 0.0f)) {
        // A released stick forgets the stored direction, so the next push counts as fresh whatever
        // way it points.
        mbCrawlPrevStick = false;
        return BXVector3();
    }
    const BXVector3 n = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    // After a corner or a change of surface type the hold keeps both the old stick values and the
    // old input frame, so a stick that is merely held goes on meaning the same direction along the
    // surface. Turning it far enough, or letting go and pushing again, ends the hold and rebuilds
    // the frame.
    if (!fresh && mbCrawlInputHold) {
        x = mafCrawlPrevStick[0], y = mafCrawlPrevStick[1];
    } else {
        mbCrawlInputHold = false;
        mafCrawlPrevStick[0] = x, mafCrawlPrevStick[1] = y;
        mbCrawlPrevStick = true;
        if (muiCrawlType == kCrawl_Ceiling || muiCrawlType == kCrawl_Floor) {
            BXVector3 c = mInputFrame.row[2];
            // Called for its effect on mInputFrame; the camera row has to be read after it, or the
            // heading would be that of an earlier update.
            GetInputDirectionRelativeToCam(nullptr);
            c = mInputFrame.row[2];
            if (c * n > 0.9f) c = BXVector3(0.0f, 1.0f, 0.0f);
            else if (c * n < -0.9f) c = BXVector3(0.0f, -1.0f, 0.0f);
            // On a ceiling the frame is built with its up pointing into the surface, so that it
            // stays upright as seen from the camera below.
            const BXVector3 wantedUp = muiCrawlType == kCrawl_Ceiling ? -n : n;
            mCrawlInputFrame.FromAtAndWantedUp(c, wantedUp);
        } else {
            // On a wall the stick is read against the reference up and not against the camera.
            // Surfaces marked as walls can still be nearly level, where that reference lies almost
            // along the normal, and the two branches give them their own hint.
            const float g = n.y;
            BXVector3 hint = mvCrawlRefUp;
            if (g >= 0.9f) {
                hint = -mvCrawlRefUp;
            } else if (g < -0.9f) {
                hint = BXVector3(0.0f, 1.0f, 0.0f);
                mvCrawlRefUp = n;
            }
            mCrawlInputFrame.FromAtAndWantedUp(hint, n);
        }
    }
    // The direction has unit length however far the stick is pushed; the deflection reaches the
    // caller only through the magnitude pointer.
    return CrawlUnit(mCrawlInputFrame.row[2] * y + mCrawlInputFrame.row[0] * x, BXVector3());
}

// ---------------------------------------------------------------------------------------------
// The physics step

void BaseHeroVK::PrePhysCrawl(float dt) {
    // The next state decides, not the current one, so the step already runs in the frame before a
    // transit is entered and no longer runs once the hero is about to leave the surface.
    const uint32_t next = GetNextState(0);
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_Crawling) == 0) return;
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    const uint32_t state = GetCurrentState(0);
    BXVector3 input;
    float m = 0.0f;
    // The running start's own input takes precedence over the stick, with a strength that falls as
    // its ratio rises. Outside idle and move no stick is read: m stays 0 and the heading goes on
    // turning toward the last wanted direction.
    if (ShouldUseRunningStartFakedInput()) {
        input = GetRunningStartCurrentFakedWorldInput();
        m = 1.0f - GetRunningStartAnalogInputRatio();
    } else if (state == kHeroState_CrawlIdle || state == kHeroState_CrawlMove) {
        input = GetCrawlInput(&m);
    }
    if (m >= 0.1f && input.SquaredLength() > 1e-12f) {
        mvCrawlWantedDir = input;
        // The hero advances only when the input lies within 90 degrees of his heading; for a push
        // backwards he turns on the spot until it does. mvCrawlWantedDir is passed by reference,
        // so an obstacle or the probe may change it, and the turn below then follows the changed
        // direction.
        if (state == kHeroState_CrawlMove && input * mvCrawlForward > 0.0f) {
            UpdateCrawlPos(dt, mvCrawlForward * std::fabs(m), mvCrawlWantedDir, 1.0f);
        }
        if ((mucCrawlFlags & kCrawlFlag_Confined) != 0) UpdateConfinedCrawlSpline(mafConfinedInput[1] >= 0.0f);
    }
    // 5. The heading turns toward the wanted direction about the normal.
    const BXVector3 n = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    // Only the part of the wanted direction that lies in the surface can be turned toward. If
    // nothing is left of it, as with a push straight along the normal, the heading stays.
    BXVector3 wanted = mvCrawlWantedDir - n * (mvCrawlWantedDir * n);
    if (wanted.SquaredLength() > 1e-12f) {
        wanted.Normalize();
        const float a = MathUtil::Get2DVectorAngle(mvCrawlForward, wanted, n);
        // This gives the angle still to go after the step, not the angle turned: with 1.0 rad to
        // go and 0.7 left afterwards, the forward is rotated by -0.3.
        const float turned = MathUtil::DoLinearInterpolation(GetCrawlRotateSpeed(), a, 0.0f, dt);
        // The signed angle is the other way round from Rotate's: the forward turns by its negation.
        mvCrawlForward.Rotate(n, turned - a);
        // Takes out what the rotation may have added along the normal, so that small errors do not
        // build up and lift the heading off the surface.
        mvCrawlForward = CrawlUnit(mvCrawlForward - n * (mvCrawlForward * n), wanted);
    }
    mvCrawlSteerDir = mvCrawlWantedDir;
    // The order matters: UpdateCrawlOri probes the surface and sets the targets and the smoothed
    // normals for arms and legs, and UpdateCrawlNormals then builds the displayed frame from them,
    // which the object is placed with below.
    UpdateCrawlOri(dt);
    UpdateCrawlNormals(dt);
    // 7. The object hangs below the sphere's centre; during the transit onto a surface it goes
    // there from where the transit started over the clip's length (the object is placed every
    // step, so no root motion would carry it), and zones and hits see it pass rather than jump.
    if (gpAPIGameObj != nullptr) {
        BXVector3 up = mCrawlVisual.row[1], at = mCrawlVisual.row[2];
        BXVector3 pos = mvCrawlPos - up * kCrawlRadius;
        if (mbCrawlTransitBlend && (state == kHeroState_TransitToCrawl || next == kHeroState_TransitToCrawl)) {
            // Before the transit state has begun, t is 0 and the object stays at the saved place;
            // a clip without length gives 1 at once. At a quarter of the clip the position is
            // three quarters saved and one quarter on the surface.
            const float t = state != kHeroState_TransitToCrawl ? 0.0f
                            : mfCrawlTransitDuration > 0.0f ? std::fmin(1.0f, mfCrawlTransitTimer / mfCrawlTransitDuration)
                                                            : 1.0f;
            if (t < 1.0f) {
                // Blending two frames row by row does not give a proper rotation, so the blended
                // up and forward are made into a clean frame before use.
                BXMatrix3 m;
                m.FromUpAndWantedAt(CrawlUnit(mCrawlSavedOri.row[1] * (1.0f - t) + up * t, up),
                                    mCrawlSavedOri.row[2] * (1.0f - t) + at * t);
                pos = mvCrawlSavedPos * (1.0f - t) + pos * t;
                up = m.row[1], at = m.row[2];
            } else {
                mbCrawlTransitBlend = false;
            }
        } else {
            mbCrawlTransitBlend = false;
        }
        // A position or axis that is not finite is not written, so the object keeps its last good
        // placement.
        if (CrawlFinite(pos) && CrawlFinite(up) && CrawlFinite(at)) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &up, &at, &pos);
    }
    // The crawl places the object itself on each step; leftover velocity would let the physics
    // body drift away from where it was put.
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

// Tests for obstacles, lets a short probe correct the wanted direction, makes the real move and
// then takes over the surface it ended on. The wanted direction is input and output: both the
// obstacle handling and the probe may replace it, even when no move follows.
void BaseHeroVK::UpdateCrawlPos(float dt, const BXVector3& move, BXVector3& wanted, float factor) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, PSActivationState_e(0));
    if (HandleCrawlObstacle(wanted)) return;
    const BXVector3 n = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    SphereMoveOnWallInputData in;
    in.vPosition = mvCrawlPos;
    in.vNormal = n;
    in.hRequester = kGameObjHandle_Self;
    in.fRadius = kCrawlRadius;
    in.uiCollisionMask = kMoveMask;
    in.uiCollisionExcludedMask = 0;
    in.uiSupportMask = kMoveSupport;
    in.uiSupportExcludedMask = kMoveSupportExcluded;
    // Once the surface has been lost, the next move starts without the continue flag, since there
    // is no earlier contact to go on from. The detach flag is used up here and cleared below.
    in.uiFlags = mbCrawlDetach ? kFlags_Fresh : kFlags_Continue;
    // 2. The probe.
    in.vMovement = wanted * (dt * 5.0f);
    // The probe runs at 5 m/s along the wanted direction, about 8 cm at 60 steps a second. It only
    // finds out where the surface leads; its position is not used.
    SphereMoveOnWallOutputData probe;
    mbCrawlDetach = false;
    if (CrawlSphereMove(in, probe) == 4 && BXVector3(probe.vDirection).Length() > 0.1f) wanted = probe.vDirection;
    // 3. The move.
    const float speed = ParamF32(kParam_MaxGroundSpeed, 2.0f) * 0.25f;
    const float confined = (mucCrawlFlags & kCrawlFlag_Confined) != 0 ? mfConfinedSpeed : 1.0f;
    // The length of move already carries the stick's deflection. On top come a quarter of the
    // maximum ground speed, the hero's speed factor, the confined speed when confined, the
    // caller's factor and, while stunned, the stun's slowing.
    in.vMovement = move * (speed * mfSpeedFactor * confined * factor * dt * (mbStunned ? GetStunnedMovementFactor() : 1.0f));
    SphereMoveOnWallOutputData out;
    const int32_t r = CrawlSphereMove(in, out);
    // The surface has ended: the hero falls, and position, normal and type are left as they were
    // before the move. Result 6 further down also leaves them but asks for no state.
    if (r == 3) {
        mbCrawlDetach = true;
        RequestState(kHeroState_Fall);
        return;
    }
    if (r >= 6) return;
    const BXVector3 n2 = CrawlUnit(out.vNormal, n);
    if (!CrawlFinite(out.vPosition)) return;
    const float angle = CrawlAngle(n, n2);
    const uint32_t flags = HitFlags(out);
    const uint32_t type = GetCrawlType(flags, n2);
    // The heading and the input frame are turned by the same rotation that takes the old normal to
    // the new one, so going round a corner keeps both the direction of travel and what the stick
    // means. For nearly equal or opposite normals the cross product gives no axis, and the heading
    // is only laid into the new surface.
    if (angle > 0.001f && angle < kCrawlPi) {
        const BXVector3 axis = CrawlUnit(n.Cross(n2), MathUtil::GetPerpendicularAxis(n));
        mvCrawlForward.Rotate(axis, angle);
        for (BXVector3& row : mCrawlInputFrame.row) row.Rotate(axis, angle);
    } else {
        mvCrawlForward = CrawlUnit(mvCrawlForward - n2 * (mvCrawlForward * n2), mvCrawlForward);
    }
    const bool typeChanged = type != muiCrawlType;
    // Tells GetCrawlInput to keep the stick's old meaning after a change of type, or on a wall
    // whose normal turned further than sfThresh allows in one move.
    if (typeChanged || (type == kCrawl_Wall && n * n2 < sfThresh)) mbCrawlInputHold = true;
    if (typeChanged) {
        VK_LOG("hero", "F%u %s crawl type %u normal %.2f %.2f %.2f", camlog::Frame(), LogName(), type, double(n2.x),
               double(n2.y), double(n2.z));
    }
    muiCrawlType = type;
    mvCrawlNormal = n2;
    mvCrawlPos = out.vPosition;
    // Surfaces without the crawl material count as having no wall behind them, unless a ray finds
    // one. It starts a radius further out than the sphere's centre and runs 1.5 m into the
    // surface.
    mbNoWallUnder = (flags & kMat_CrawlMaterial) == 0;
    if (mbNoWallUnder) {
        PSRayIntersectionOut hit;
        if (PhysicUtil::Raycast(mvCrawlPos + n2 * kCrawlRadius, n2 * -1.5f, 0.0f, 0, 0x2000001, kGameObjHandle_Self, hit) != 0)
            mbNoWallUnder = false;
    }
    // The camera is told of a new surface when the type changes, when the normal turns over 60
    // degrees in one move, or when it has moved about 26 degrees from the last one reported. A
    // wall that bends 5 degrees per step thus reports on the sixth step, not on each.
    if (!typeChanged && n * n2 >= 0.5f && mvCrawlCamRefNormal * n2 >= 0.9f) return;
    mvCrawlCamRefNormal = n2;
    UpdateNormalCrawlCamera(true, true);
}

// Measures the surface under the arms and the legs with a small sphere. For each half it goes 1 m
// ahead or back, then half a metre to either side; the two end points and the point under the hero
// span a plane whose normal becomes that half's target.
void BaseHeroVK::UpdateCrawlOri(float dt) {
    const BXVector3 n = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    const BXVector3 base = mvCrawlPos - n * kCrawlRadius;
    const BXVector3 start = base + n * 0.05f;
    SphereMoveOnWallInputData in;
    in.vPosition = start;
    in.vNormal = n;
    in.hRequester = kGameObjHandle_Self;
    in.fRadius = 0.05f;
    // The probes measure the surface's shape, crawlable or not: whatever stops them carries them.
    in.uiCollisionMask = 0x2294101;
    in.uiSupportMask = 0x2294101;
    in.uiFlags = kFlags_Fresh;
    BXVector3 points[4];
    bool got[4] = {false, false, false, false};
    // Half 0 fills points 0 and 1 in front, half 1 points 2 and 3 behind. Start and normal are set
    // again for each half so that both begin under the hero.
    for (uint32_t half = 0; half < 2; ++half) {
        in.vPosition = start;
        in.vNormal = n;
        in.vMovement = half == 0 ? mvCrawlForward : -mvCrawlForward;
        SphereMoveOnWallOutputData mid;
        // If the probe loses the surface on the way out, both side points of this half stay unset
        // and the half uses the crawl normal.
        if (CrawlSphereMove(in, mid) == 3) continue;
        const BXVector3 n2 = CrawlUnit(mid.vNormal, n);
        const BXVector3 heading = CrawlUnit(mid.vDirection, in.vMovement);
        const BXVector3 side = n2.Cross(heading);
        for (uint32_t k = 0; k < 2; ++k) {
            SphereMoveOnWallInputData s = in;
            s.vPosition = mid.vPosition;
            s.vNormal = n2;
            s.vMovement = side * (k == 0 ? 0.5f : -0.5f);
            SphereMoveOnWallOutputData o;
            if (CrawlSphereMove(s, o) == 3) continue;
            // Points are kept relative to the spot under the hero, so each is an edge of the plane
            // from that spot and two of them can be crossed directly.
            points[half * 2 + k] = BXVector3(o.vPosition) - base;
            got[half * 2 + k] = true;
        }
    }
    // A probe that fell off gives no point: the current crawl normal stands in for its normal.
    const BXVector3 front = got[0] && got[1] ? CrawlProbeNormal(points[1], points[0], n) : n;
    const BXVector3 back = got[2] && got[3] ? CrawlProbeNormal(points[2], points[3], n) : n;
    // The sign of a cross product depends on the order of its probes, so a normal that points into
    // the surface is flipped to the side of the crawl normal.
    mvCrawlArmsTarget = front * n < 0.0f ? -front : front;
    mvCrawlLegsTarget = back * n < 0.0f ? -back : back;
    mvCrawlArmsNormal = MathUtil::DoProportionalInterpolationNormal(4.0f * kCrawlPi, mvCrawlArmsNormal, mvCrawlArmsTarget, dt);
    mvCrawlLegsNormal = MathUtil::DoProportionalInterpolationNormal(4.0f * kCrawlPi, mvCrawlLegsNormal, mvCrawlLegsTarget, dt);
}

void BaseHeroVK::UpdateCrawlNormals(float dt) {
    // The front (arms) and back (legs) normals smoothed toward their targets, their halfway
    // normal tilting the displayed frame.
    if (dt == 0.0f) {
        // A step of no time means there is nothing to smooth over, so the normals jump to their
        // targets.
        mvCrawlArmsNormal = mvCrawlArmsTarget;
        mvCrawlLegsNormal = mvCrawlLegsTarget;
    }
    const BXVector3 n = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    BXVector3 right = CrawlUnit(n.Cross(mvCrawlForward), mCrawlVisual.row[0]);
    // Uses the right vector of the last displayed frame, so it has to come before the frame is
    // rebuilt on the next line.
    mvCrawlMeanNormal = CrawlMeanNormal(mvCrawlArmsNormal, mvCrawlLegsNormal, mCrawlVisual.row[0], mvCrawlArmsTarget);
    mCrawlVisual = BXMatrix3(right, n, CrawlUnit(mvCrawlForward, BXVector3(0.0f, 0.0f, 1.0f)));
    // The rebuilt frame stands on the crawl normal; turning all three rows by the angle between
    // its up and the mean normal tilts the body and keeps the rows square to each other. Below
    // 0.001 rad there is no usable axis and no visible tilt.
    const float a = CrawlAngle(mvCrawlMeanNormal, mCrawlVisual.row[1]);
    if (a > 0.001f) {
        const BXVector3 axis = CrawlUnit(mCrawlVisual.row[1].Cross(mvCrawlMeanNormal), right);
        for (BXVector3& row : mCrawlVisual.row) row.Rotate(axis, a);
    }
}

// While one of the two turning clips plays, the speed is a quarter turn spread over the clip's
// length, so the body's turn ends with the animation: a clip of 0.5 s gives pi rad/s. Otherwise it
// is a full turn per second when idle and half a turn when moving.
float BaseHeroVK::GetCrawlRotateSpeed() {
    const uint32_t playing = maAnimTrees[0].GetPlaying(kNode_Body);
    if (playing != kNoAnim && (playing == GetAnim(175) || playing == GetAnim(176))) {
        const float d = maAnimTrees[0].GetDuration(kNode_Body);
        if (d > 0.0f && std::isfinite(d)) return (kCrawlPi * 0.5f) / d;
    }
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_CrawlIdle) return 2.0f * kCrawlPi;
    return kCrawlPi;
}

void BaseHeroVK::UpdatePhysCrawl(void* data) {
    if (data == nullptr) return;
    auto* msg = static_cast<PSRedirector_Update_MsgData*>(data);
    // The side says which of the pair the hero is: on side 2 he is object B, so the other is A and
    // his own contact points are the B ones read below.
    const GameObjHandle other = msg->uiSide == 2 ? msg->hObjA : msg->hObjB;
    PSContactPoint_Info points[PSManifold::kMaxPoints];
    uint32_t count = 0;
    if (gpAPIPhysic != nullptr && msg->pManifold != nullptr) {
        count = gpAPIPhysic->ManifoldGetNbContactPoints(msg->pManifold);
        if (count > PSManifold::kMaxPoints) count = PSManifold::kMaxPoints;
        if (count > 0) gpAPIPhysic->ManifoldGetContactPointInfo(msg->pManifold, points);
    }
    // Set before the early returns, so the message carries this result however the contact is
    // handled.
    msg->cResult = 1;
    if (other == kInvalidGameObjHandle) {
        if (count > 0) HandlePhysicPrimColEnv(&points[0]);
        return;
    }
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    if ((mucCrawlFlags & kCrawlFlag_Confined) == 0) {
        for (uint32_t i = 0; i < count; ++i) {
            const BXVector3 p = msg->uiSide == 2 ? points[i].vWorldPointB : points[i].vWorldPointA;
            // A contact at least 0.3 m ahead of the hero's position marks the way as blocked. The
            // obstacle point is put 1 m straight ahead and not at the contact, and CheckCrawlMove
            // then refuses input in that direction.
            if ((p - pos) * at >= 0.3f) {
                muiCrawlBlocked = 1;
                mvCrawlObstaclePoint = pos + at;
                break;
            }
        }
    }
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return;
    // Objects without mass are fixed and are not pushed. Others, apart from groups 14 and 29, get
    // an impulse along the crawl normal, away from the surface the hero needs to pass.
    if (gpAPIPhysic->GetMass(other, nullptr) == 0.0f) return;
    const uint32_t group = gpAPIGameObj->GetGroupId(other, nullptr);
    if (group != 14 && group != 29) {
        const BUVector3 impulse = mvCrawlNormal * 30.0f;
        gpAPIPhysic->ApplyImpulse(other, nullptr, impulse, 0, nullptr, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Onto and off a surface

bool BaseHeroVK::CheckWalkToCrawl(float dt) {
    // Gives up the push against the wall. It returns false so that each failed condition can end
    // the check in one statement, and it fades the pushing animation out only if it had been faded
    // in.
    auto reset = [this]() {
        if (mbWallPushing) maAnimTrees[0].BlenderSetFade(kBlender_MoveFade, 0.0f, 0.1f, 0);
        mbWallPushing = false;
        mfWallPushTime = 0.0f;
        mfHandsOnWallBlend = 0.0f;
        return false;
    };
    if (!ChallengeManager::IsRewardOwned(ChallengeManager::kReward_WallCrawl) || mbStunned) return false;
    BXVector3 side, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    float m = 0.0f;
    // Called for the stick's magnitude and to refresh mInputFrame, whose forward row the next test
    // needs. If that row points more than about 110 degrees away from the hero's front, the push
    // is over.
    GetInputDirectionRelativeToCam(&m);
    if (mInputFrame.row[2] * at <= -0.35f) return reset();
    PSRayIntersectionOut hit;
    if (PhysicUtil::Raycast(pos + up, at, 0.0f, 0, 0x2290101, kGameObjHandle_Self, hit) == 0 || (hit.uiMask & kMat_Crawlable) == 0)
        return reset();
    const bool button = gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Crawl, muiInputChannel);
    if (!button && !(m >= 0.1f)) return reset();
    // The first frame against the wall starts clip 164 and fades it in. Once clip 165 is the one
    // playing, the wall's normal is posted on each frame for the hands to follow.
    if (!mbWallPushing) {
        mbWallPushing = true;
        PlayMainAnim(164, 0x18, 0, 0.0f);
        maAnimTrees[0].BlenderSetFade(kBlender_MoveFade, 1.0f, 0.1f, 0);
    } else if (gpAPILogic != nullptr && GetAnim(165) != kNoAnim && maAnimTrees[0].GetPlaying(kNode_Body) == GetAnim(165)) {
        const BUVector3 n = hit.vNormal;
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_UpdateHandsOnWallIK, &n, sizeof n, kPostQueue_Auto);
    }
    mfWallPushTime += dt;
    // With the button the hero goes onto the wall at once, with the stick alone after more than
    // 0.35 s of pushing. Until then it returns without a reset, so the time keeps adding up over
    // the frames.
    if (!button && !(mfWallPushTime > 0.35f)) return false;
    maAnimTrees[0].BlenderSetFade(kBlender_MoveFade, 0.0f, 0.1f, 0);
    mbWallPushing = false;
    StartTransitToCrawl(hit.vPoint, hit.vNormal, GetCrawlType(hit.uiMask, hit.vNormal));
    return true;
}

bool BaseHeroVK::CheckAirToCrawl(float dt) {
    if (!ChallengeManager::IsRewardOwned(ChallengeManager::kReward_WallCrawl) || mbStunned) return false;
    BXVector3 side, up, at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    const BXVector3 probe = IKBonePos(36, pos + BXVector3(0.0f, 1.0f, 0.0f));
    float m = 0.0f;
    BXVector3 stick = GetInputDirectionRelativeToCam(&m);
    if (mInputFrame.row[2] * at <= -0.35f) return false;
    const bool button = gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Crawl, muiInputChannel);
    BXVector3 dir;
    if (button) {
        // The button probes 2 m straight ahead; without it the probe follows the stick laid flat,
        // so the hero can catch a wall he is steering toward but not facing.
        dir = at * 2.0f;
    } else {
        if (!(m >= 0.1f)) return false;
        stick.y = 0.0f;
        dir = CrawlUnit(stick, at) * 2.0f;
    }
    PSRayIntersectionOut hit;
    if (PhysicUtil::Raycast(probe, dir, 0.0f, 0, 0x22280101, kGameObjHandle_Self, hit) == 0 ||
        (hit.uiMask & kMat_CrawlableOrOffLimit) == 0 || (hit.uiMask & kMat_WallOrCeiling) == 0) {
        // Losing sight of a suitable surface starts the waiting time again. Floors do not qualify
        // here, since the hit has to be marked as wall or ceiling too.
        mfWallPushTime = 0.0f;
        return false;
    }
    mfWallPushTime += dt;
    // While still rising without the button he does not attach, but the time counted so far is
    // kept, so he may catch the wall as soon as the rise ends.
    if (!button && GetSafeLinearVelocity().y >= 0.05f) return false;
    if ((hit.uiMask & kMat_OffLimit) != 0) {
        // An off-limit surface pushes the hero back along its flattened normal, without waiting
        // for the 0.35 s. If the normal is vertical nothing is left of it, and he is pushed
        // opposite to where he faces.
        BXVector3 n = hit.vNormal;
        n.y = 0.0f;
        mvPushBackDir = CrawlUnit(n, BXVector3(-at.x, 0.0f, -at.z));
        mbPushBack = true;
        RequestState(kHeroState_OffLimitPushBack);
        return true;
    }
    if (!button && !(mfWallPushTime > 0.35f)) return false;
    StartTransitToCrawl(hit.vPoint, hit.vNormal, GetCrawlType(hit.uiMask, hit.vNormal));
    return true;
}

// Puts the hero into the crawl at once, without a transit. The crawl frame is first taken from his
// own position and axes; if no crawlable surface is found below, these stay and no state is
// requested.
void BaseHeroVK::HandleForceCrawl() {
    mbCrawlStarted = true;
    BXVector3 side, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    mCrawlVisual = BXMatrix3(side, up, at);
    mvCrawlPos = pos;
    mvCrawlNormal = up;
    mvCrawlForward = at;
    mvCrawlWantedDir = at;
    PSRayIntersectionOut hit;
    // Starts 1 m above the hero's position and reaches 1.5 m below it, so a surface slightly above
    // his origin is found as well.
    if (PhysicUtil::Raycast(pos + up, up * -2.5f, 0.0f, 0, 0x280000, kGameObjHandle_Self, hit) == 0) return;
    const BXVector3 n = CrawlUnit(hit.vNormal, up);
    mvCrawlPos = BXVector3(hit.vPoint) + n * kCrawlRadius;
    mvCrawlNormal = n;
    muiCrawlType = GetCrawlType(hit.uiMask, n);
    mvCrawlArmsNormal = mvCrawlLegsNormal = mvCrawlArmsTarget = mvCrawlLegsTarget = up;
    mvCrawlCamRefNormal = n;
    // Gravity would pull the hero off the surface while he crawls; GenericExitCrawl sets it back.
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    SetSafeLinearVelocity(BXVector3());
    muiCrawlSavedState = kCrawlNoState;
    if ((mucCrawlFlags & kCrawlFlag_Confined) == 0) mhCrawlCamera = maCameras[11].hCamera;
    mvCrawlRefUp = n;
    RequestState(kHeroState_CrawlIdle);
}

void BaseHeroVK::StartTransitToCrawl(const BXVector3& position, const BXVector3& normal, uint32_t type,
                                     const BXVector3* facing) {
    const BXVector3 n = CrawlUnit(normal, BXVector3(0.0f, 1.0f, 0.0f));
    mvCrawlNormal = n;
    if ((mucCrawlFlags & kCrawlFlag_Confined) == 0) mhCrawlCamera = maCameras[11].hCamera;
    // The clip depends on the state flags at this moment, where bit 0x04 stands for coming from
    // the air, so it is chosen before the transit state is requested.
    muiCrawlTransitAnim = CrawlTransitAnim(n.y, (muiStateFlags & 0x04) != 0);
    muiCrawlAfterTransit = kCrawlNoState;
    BXVector3 side, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &side, &up, &at, &pos);
    // The crawl starts along the hero's up vector laid onto the surface, so on an upright wall he
    // faces upward. On a floor or ceiling that vector lies along the normal and leaves nothing, so
    // his facing is used there.
    BXVector3 f = std::fabs(n.y) > 0.99f ? at : up;
    mvCrawlForward = CrawlUnit(f - n * (f * n), MathUtil::GetPerpendicularAxis(n));
    mCrawlTransitMatrix.row[2] = facing != nullptr ? *facing : mvCrawlForward;
    // The crawl position is the sphere's centre, one radius off the surface; PrePhysCrawl takes
    // that radius away again to place the object.
    mvCrawlPos = position + n * kCrawlRadius;
    mvCrawlTransitTarget = mvCrawlPos;
    mCrawlSavedOri = BXMatrix3(side, up, at);
    mvCrawlSavedPos = pos;
    mbCrawlTransitBlend = CrawlFinite(pos) && CrawlFinite(up) && CrawlFinite(at);
    mfCrawlTransitTimer = 0.0f;
    mvCrawlRefUp = BXVector3(0.0f, 1.0f, 0.0f);
    // Coming onto a surface is a change of type too.
    VK_LOG("hero", "F%u %s crawl type %u normal %.2f %.2f %.2f", camlog::Frame(), LogName(), type, double(n.x),
           double(n.y), double(n.z));
    muiCrawlType = type;
    // The crawl's physics step runs once before the transit is entered: it starts from the new
    // surface, not from the last crawl's (or the standing) frame.
    mvCrawlSteerDir = mvCrawlWantedDir = mvCrawlForward;
    mvCrawlArmsTarget = mvCrawlLegsTarget = mvCrawlArmsNormal = mvCrawlLegsNormal = n;
    mCrawlVisual.FromUpAndWantedAt(n, mvCrawlForward);
    RequestState(kHeroState_TransitToCrawl);
}

// Chooses between crawling on and idling. It requests a state only if the next state is still a
// crawling one and differs from the choice, so it neither repeats a request nor pulls the hero
// back once he is leaving the surface. True means a state was requested.
bool BaseHeroVK::CheckCrawlMove(float) {
    uint32_t choice;
    float m = 0.0f;
    BXVector3 dir = GetCrawlInput(&m);
    const uint32_t state = GetCurrentState(0);
    if (m >= 0.1f) {
        BXVector3 invalid;
        GetCrawlInvalidInputDir(invalid, nullptr);
        // The direction to the obstacle is not a unit vector in each case, so it is normalized
        // here; 0.75 then means the stick points within about 41 degrees of it.
        const bool blocked = muiCrawlBlocked == 1 && dir * CrawlUnit(invalid, BXVector3()) > 0.75f;
        const float angle =
            std::fabs(MathUtil::Get2DVectorAngle(mvCrawlForward, dir, CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f))));
        // From idle the hero starts only once the input is within 25 degrees of his heading, but
        // when moving he keeps going up to 90. The gap stops him from flickering between the two
        // states while he turns.
        const float limit = state == kHeroState_CrawlIdle ? 0.43633f : 1.5707964f;
        if (blocked) {
            HandleCrawlObstacle(dir);
            choice = kHeroState_CrawlIdle;
        } else {
            choice = m > 0.0f && angle < limit ? kHeroState_CrawlMove : kHeroState_CrawlIdle;
        }
    } else {
        // In this phase of the running start a centred stick does not mean stopping, so the
        // current state is kept.
        if (mucRunStartPhase == 3) return false;
        choice = kHeroState_CrawlIdle;
    }
    const uint32_t next = GetNextState(0);
    if ((GetPlayerStateFlags(next) & kPlayerStateFlag_Crawling) == 0 || next == choice) return false;
    RequestState(choice);
    return true;
}

bool BaseHeroVK::CheckCrawlToJump(float) {
    if (!mbCrawlExitAllowed || mbJumpDisabled || (mucCrawlFlags & kCrawlFlag_Confined) != 0) return false;
    const float jump = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInput_Jump, muiInputChannel) : 0.0f;
    if (!(jump != 0.0f)) return false;
    StartCrawlTransitToJump();
    return true;
}

// Looks for walkable ground past the edge of the surface and hands its point to the state that
// climbs onto it. It needs a pushed stick, and the start and target are written before the last
// clearance test, so they mean something only when it returns true.
bool BaseHeroVK::CheckCrawlToWalk(float) {
    if (!mbCrawlExitAllowed || (mucCrawlFlags & kCrawlFlag_Confined) != 0) return false;
    float m = 0.0f;
    GetCrawlInput(&m);
    if (!(m >= 0.1f)) return false;
    const BXVector3 n = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    const BXVector3 d1 = mvCrawlForward * 1.5f, d2 = n * -1.5f, d3 = mvCrawlForward * -3.0f;
    PSRayIntersectionOut hit;
    // Three rays in a chain: 1.5 m ahead, 1.5 m down into the surface, then 3 m back. The result
    // says which one hit, with 0 for none; a hit on the third means the ground lies back over the
    // edge.
    const uint32_t seg = CheckHookRayCollision(hit, 0x22000101, 0, mvCrawlPos, d1, &d2, &d3);
    if (seg == 0 || (hit.uiMask & 0x20290000) != 0 || (hit.uiMask & 0x2000101) == 0) return false;
    // A copy is tilted to the normal under the arms, so the tests below judge the body as it
    // reaches over the edge while the displayed frame stays untouched.
    BXMatrix3 M = mCrawlVisual;
    const float a = CrawlAngle(M.row[1], mvCrawlArmsNormal);
    if (a > 0.01f) {
        const BXVector3 axis = CrawlUnit(M.row[1].Cross(mvCrawlArmsNormal), M.row[0]);
        for (BXVector3& row : M.row) row.Rotate(axis, a);
    }
    const BXVector3 B = mvCrawlPos - n * kCrawlRadius;
    PSRayIntersectionOut above;
    if (M.row[2].y > 0.0f) {
        // When heading upward, only a body that is already nearly level may step off: the heading
        // rises at most 0.2 and the up vector stays within about 28 degrees of vertical.
        if (M.row[2].y > 0.2f || M.row[1].y < 0.88f) return false;
        mvCrawlTransitStart = B;
        mvCrawlTransitTarget = hit.vPoint;
        // Sweeps a sphere from 0.3 m to 1.8 m above the target, to make sure there is room to
        // stand. The start is lifted so that the sweep does not begin in the ground itself.
        if (PhysicUtil::Raycast(mvCrawlTransitTarget + BXVector3(0.0f, 0.3f, 0.0f), BXVector3(0.0f, 1.5f, 0.0f), kCrawlRadius, 0,
                                0x22000101, kGameObjHandle_Self, above) != 0)
            return false;
        RequestState(kHeroState_CrawlToRoof);
        return true;
    }
    // The same limit of 0.6 that GetCrawlType uses for unmarked floors: steeper ground is not
    // walked onto.
    if (hit.vNormal.y < 0.6f) return false;
    mvCrawlTransitStart = B;
    mvCrawlTransitTarget = hit.vPoint;
    if (PhysicUtil::Raycast(mvCrawlTransitTarget + BXVector3(0.0f, 0.3f, 0.0f) + M.row[2] * 0.3f, BXVector3(0.0f, 1.5f, 0.0f),
                            kCrawlRadius, 0, 0x22000101, kGameObjHandle_Self, above) != 0)
        return false;
    RequestState(seg == 3 ? kHeroState_CrawlToRoof : kHeroState_CrawlToFloor);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Obstacles and detaching

bool BaseHeroVK::CheckCrawlEnvObstacle() {
    const BXVector3 P = mvCrawlPos, N = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f)), F = mvCrawlForward;
    const float r = mafMainPrimDim[0], h = mafMainPrimDim[1];
    // S is one body radius to the side, and A reaches past the body by half a metre and half its
    // height: a radius of 0.3 and a height of 1 give 1.3 m ahead.
    const BXVector3 S = N.Cross(F) * r, A = F * (r + 0.5f + 0.5f * h);
    SphereMoveOnWallInputData in;
    in.vPosition = P;
    in.vNormal = N;
    in.hRequester = kGameObjHandle_Self;
    in.fRadius = kCrawlRadius;
    in.uiCollisionMask = kProbeMask;
    in.uiSupportMask = kProbeSupport;
    in.uiSupportExcludedMask = kProbeSupportExcluded;
    in.uiFlags = (mucCrawlFlags & kCrawlFlag_Crawling) != 0 ? kFlags_Fresh : kFlags_Continue;
    // Only result 5 counts as an obstacle. A sweep that loses the surface or fails returns false,
    // just like a free path.
    auto sweep = [&in](const BXVector3& from, const BXVector3& move, SphereMoveOnWallOutputData& out) {
        in.vPosition = from;
        in.vMovement = move;
        return CrawlSphereMove(in, out) == 5;
    };
    SphereMoveOnWallOutputData o;
    bool frontHit = false;
    BXVector3 last = P;
    if (sweep(P, A, o)) {
        mucCrawlObstacle = 1;
        // Blocked within the first 60 percent of the reach, the way ahead is closed. Further off,
        // two slanted sweeps to that distance check for a way round, and only if both are blocked
        // is it closed as well.
        if (o.fFraction < 0.6f) {
            mvCrawlObstaclePoint = P + A;
            return true;
        }
        SphereMoveOnWallOutputData l, rr;
        const bool left = sweep(P, A * 0.6f + S, l), right = sweep(P, A * 0.6f - S, rr);
        if (left && right) {
            mvCrawlObstaclePoint = P + A * 0.6f;
            return true;
        }
        frontHit = true;
        last = rr.vPosition;
    } else {
        last = o.vPosition;
    }
    BXVector3 sides[2];
    SphereMoveOnWallOutputData s0, s1;
    const bool hit0 = sweep(last, S, s0), hit1 = sweep(last, -S, s1);
    sides[0] = s0.vPosition, sides[1] = s1.vPosition;
    if (!hit0 && !hit1) {
        // Without a hit on either side the earlier result stands: 1 if the sweep ahead had met
        // something, otherwise no obstacle at all.
        if (!frontHit) mucCrawlObstacle = 0;
        return mucCrawlObstacle != 0;
    }
    // Something on both sides leaves no room to pass between, so it is treated as an obstacle
    // ahead.
    if (hit0 && hit1) {
        mucCrawlObstacle = 1;
        mvCrawlObstaclePoint = P + A;
        return true;
    }
    const uint32_t side = hit0 ? 0 : 1;
    mvCrawlObstaclePoint = side == 0 ? P + A + S : P + A - S;
    HandleCrawlEnvSideObstacle(side, sides);
    return true;
}

// Stores side 0 as obstacle 3 and side 1 as 2. When the same side is hit again, the way the
// contact point moved since last time gives the direction along the obstacle; the first contact
// has nothing to compare with, so the direction is marked as not valid.
void BaseHeroVK::HandleCrawlEnvSideObstacle(uint32_t side, const BXVector3* points) {
    const BXVector3 point = points[side != 0 ? 1 : 0];
    const uint8_t value = side == 0 ? 3 : 2;
    if (mucCrawlObstacle == value) {
        const BXVector3 moved = point - mvCrawlSideObstaclePoint;
        if (moved.SquaredLength() > 1e-12f) {
            mvCrawlSideObstacleDir = CrawlUnit(moved, mvCrawlSideObstacleDir);
            mucCrawlObstFlags = uint8_t(mucCrawlObstFlags | kObstFlag_SideDirValid);
        }
    } else {
        mucCrawlObstacle = value;
        mucCrawlObstFlags = uint8_t(mucCrawlObstFlags & ~kObstFlag_SideDirValid);
    }
    mvCrawlSideObstaclePoint = point;
}

// Returns true only for an obstacle straight ahead, which stops the move and sends the hero to
// idle. For one at the side it may rewrite the input, and the move goes on.
bool BaseHeroVK::HandleCrawlObstacle(BXVector3& input) {
    auto clear = [this]() { mucCrawlObstFlags = uint8_t(mucCrawlObstFlags & ~kObstFlag_Redirected); };
    // In a confined crawl the obstacle state is dropped and no probe is made.
    if ((mucCrawlFlags & kCrawlFlag_Confined) != 0) {
        clear();
        mucCrawlObstacle = 0;
        return false;
    }
    CheckCrawlEnvObstacle();
    if (mucCrawlObstacle == 0) {
        clear();
        return false;
    }
    if (mucCrawlObstacle == 1) {
        RequestState(kHeroState_CrawlIdle);
        return true;
    }
    BXVector3 invalid, corrected;
    GetCrawlInvalidInputDir(invalid, &corrected);
    if (invalid * input > 0.75f) {
        input = corrected;
        mucCrawlObstFlags = uint8_t(mucCrawlObstFlags | kObstFlag_Redirected);
        mvCrawlSteerDir = (mucCrawlObstFlags & kObstFlag_SideDirValid) != 0 ? mvCrawlSideObstacleDir : corrected;
    } else {
        clear();
    }
    return false;
}

void BaseHeroVK::GetCrawlInvalidInputDir(BXVector3& invalid, BXVector3* corrected) {
    const BXVector3 P = mvCrawlPos, N = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    // The value 0 is handled too, because UpdatePhysCrawl sets the obstacle point from a contact
    // without touching mucCrawlObstacle. The vector is left at its real length here, while the
    // side cases below give unit vectors.
    if (mucCrawlObstacle == 0 || mucCrawlObstacle == 1) {
        invalid = mvCrawlObstaclePoint - P;
        if (corrected != nullptr) *corrected = invalid;
        return;
    }
    BXVector3 axis = mvCrawlForward.Cross(N);
    if (mucCrawlObstacle == 2) axis = -axis;
    invalid = CrawlUnit(mvCrawlObstaclePoint - P, BXVector3());
    if (corrected != nullptr) *corrected = CrawlUnit(mvCrawlObstaclePoint - axis * 1.2f - P, BXVector3());
}

void BaseHeroVK::CheckCrawlCanDetach() {
    const BXVector3 P = mvCrawlPos, N = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    PSRayIntersectionOut hit;
    // Bit 21 is the crawl material: a surface with it forbids detaching, one without it allows it.
    // If nothing is hit, the earlier answer is kept.
    if (PhysicUtil::Raycast(P, -N, kCrawlRadius, 0, 0x00280000, kGameObjHandle_Self, hit) != 0) {
        mucCrawlObstFlags = (hit.uiMask & (1u << 21)) != 0 ? uint8_t(mucCrawlObstFlags & ~kObstFlag_MayDetach)
                                                          : uint8_t(mucCrawlObstFlags | kObstFlag_MayDetach);
    }
    // Where the surface allows it, there must also be 1.5 m of free space away from it, or the
    // permission is taken back.
    if ((mucCrawlObstFlags & kObstFlag_MayDetach) != 0 &&
        PhysicUtil::Raycast(P, N * 1.5f, kCrawlRadius, 0, 0x02000001, kGameObjHandle_Self, hit) != 0) {
        mucCrawlObstFlags = uint8_t(mucCrawlObstFlags & ~kObstFlag_MayDetach);
    }
}

// ---------------------------------------------------------------------------------------------
// Collision set-up, camera, exit

void BaseHeroVK::InitCrawlCollision() {
    if (gpAPIPhysic != nullptr) {
        // The wider cached sphere and the body flag last for the whole crawl; DeInitCrawlCollision
        // undoes them by setting the extra radius to 0 and removing the same flag, so the two
        // calls belong in pairs.
        gpAPIPhysic->ColPrimAddExtraRadiusToCacheBSphere(kGameObjHandle_Self, nullptr, 0.5f);
        gpAPIPhysic->AddFlags(kGameObjHandle_Self, nullptr, 0x100);
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    mucCrawlObstFlags = uint8_t(mucCrawlObstFlags & ~kObstFlag_MayDetach);
    mucCrawlFlags = uint8_t(mucCrawlFlags & ~kCrawlFlag_Released);
}

void BaseHeroVK::DeInitCrawlCollision() {
    InitMainColFlags();
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->ColPrimAddExtraRadiusToCacheBSphere(kGameObjHandle_Self, nullptr, 0.0f);
        gpAPIPhysic->RemoveFlags(kGameObjHandle_Self, nullptr, 0x100);
    }
}

void BaseHeroVK::UpdateNormalCrawlCamera(bool a, bool b) {
    PSRayIntersectionOut hit;
    const BXVector3 N = CrawlUnit(mvCrawlNormal, BXVector3(0.0f, 1.0f, 0.0f));
    // The camera gets the normal found by this ray and not the crawl's own. If the ray finds
    // nothing, no message goes out and the camera keeps what it last had.
    if (PhysicUtil::Raycast(mvCrawlPos, -N, 0.0f, 0, 4, kGameObjHandle_Self, hit) == 0) return;
    if (gpAPILogic == nullptr || mhCrawlCamera == kInvalidGameObjHandle) return;
    // Layout of the message: the normal's three floats in bytes 0 to 11, the crawl type in 12, the
    // two switches in 13 with a as bit 1 and b as bit 0. The last two bytes stay zero. The call
    // from UpdateCrawlPos, with both true, sends 3.
    uint8_t record[16] = {};
    const BUVector3 n = hit.vNormal;
    std::memcpy(record, &n, 12);
    record[12] = uint8_t(muiCrawlType);
    record[13] = uint8_t((a ? 0x02 : 0) | (b ? 0x01 : 0));
    gpAPILogic->PostMessage(mhCrawlCamera, nullptr, kMsg_CrawlWallInfo, record, sizeof record, kPostQueue_Auto);
}

// Clears what a later crawl or the wall checks would otherwise inherit: the blocked mark, the
// obstacle, the detach flag and the pushing time. Gravity returns here, so a way out of the crawl
// that skips this would leave the hero floating.
void BaseHeroVK::GenericExitCrawl() {
    StopConfinedCrawl(true);
    mucCrawlFlags = uint8_t(mucCrawlFlags & ~kCrawlFlag_Crawling);
    muiCrawlBlocked = 0;
    mucCrawlObstacle = 0;
    mbCrawlDetach = false;
    mfWallPushTime = 0.0f;
    PhysicUtil::SetGravity(0.0f, kStateGravity, 0.0f);
}
