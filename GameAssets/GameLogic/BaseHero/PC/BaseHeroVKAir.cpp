// The hero leaves the ground and comes back to it: the ground probe, the fall, jump and landing
// tests, the scripted jump curve, air steering and the air-control force, gravity and its
// blending, the floor helpers, and the Jump (8), Fall (13) and Land (16) callbacks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

constexpr float kAirDegToRad = 0.017453292f;
constexpr float kAirPi = 3.14159265f;
// Stands for the lack of a state; compared against before a state id goes to GetPlayerStateFlags
// or ParentOf, so neither is asked about a state that does not exist.
constexpr uint32_t kAirNoState = 0xFFFF;
// Class defaults of the tuning words this part reads (a short block takes them).
constexpr float kAirDefaultProbeLength = 3.0f;
constexpr float kAirDefaultLookAheadTime = 0.1f;
constexpr float kAirDefaultLookAheadMax = 0.5f;
constexpr float kAirDefaultJumpFactor = 1.0f;
constexpr float kAirDefaultTurnSpeed = 360.0f;
constexpr float kAirDefaultMinSpeed = 1.0f;
constexpr float kAirDefaultMaxSpeed = 7.0f;
// Resource type of the animations of the hero's set, and of the animation data whose lengths
// give the animation-matched gravities.
constexpr uint32_t kAirAnimCueType = 23;
constexpr uint32_t kAirAnimDataType = 5;
constexpr uint32_t kAirJumpAnimData = 0x3BF41AEE;
constexpr uint32_t kAirDoubleJumpAnimData = 0x6A8F4F41;

// A NaN or infinite component becomes 0. The vector form below applies this to each component on
// its own, so one bad axis does not discard the other two.
float AirFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

BXVector3 AirFiniteVector(const BUVector3& v) { return BXVector3(AirFinite(v.x), AirFinite(v.y), AirFinite(v.z)); }

uint32_t AirFrame() { return camlog::Frame(); }

bool AirStateIn(uint32_t state, std::initializer_list<uint32_t> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// With a unit normal, 0.6 admits slopes up to about 53 degrees from level. A NaN normal fails the
// comparison and so counts as a wall.
bool AirIsFloor(const BUVector3& normal) { return normal.y > 0.6f; }

// The hero's ray request with its filter words.
PSRayIntersectionIn AirRay(const BXVector3& origin, const BXVector3& delta, float radius, uint32_t flags,
                           uint32_t objMask, uint32_t envMask, uint32_t disable, GameObjHandle self) {
    // Fields not set here keep the request's own defaults; the ground probe later adds to the
    // excluded environment mask on its copy of the request.
    PSRayIntersectionIn in;
    in.vOrigin = origin;
    in.vDelta = delta;
    in.fRadius = radius;
    in.uiFlags = flags;
    in.uiObjMask = objMask;
    in.uiEnvMask = envMask;
    in.uiDisableMask = disable;
    in.hIgnored = self;
    in.hRequester = self;
    return in;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Small services

void BaseHeroVK::PlayMainAnim(uint32_t slot, uint32_t flags, uint8_t transition, float blend) {
    // An empty slot returns before the tree is touched, so whatever was playing on the body node
    // goes on.
    const uint32_t anim = GetAnim(slot);
    if (anim == kNoAnim) return;
    maAnimTrees[0].Play(kNode_Body, anim, flags, transition, blend, 0.0f, 1.0f, 1.0f, 3);
}

// Returns the stick's magnitude and, if asked, its camera-relative direction. The direction is
// zero when either the magnitude or the direction is negligible, so callers can multiply by it
// without a test of their own; the magnitude is returned as read even then.
float BaseHeroVK::GetAirStick(BXVector3* direction) {
    float m = 0.0f;
    BXVector3 d = GetInputDirectionRelativeToCam(&m);
    if (!std::isfinite(m)) m = 0.0f;
    d = AirFiniteVector(d);
    if (direction != nullptr) *direction = m > 1e-6f && d.SquaredLength() > 1e-12f ? d : BXVector3();
    return m;
}

// Reads the body's velocity with bad components zeroed; without a physics interface the result is
// a zero vector, which the landing and fall tests read as neither rising nor falling.
BXVector3 BaseHeroVK::GetSafeLinearVelocity() {
    BUVector3 v(0.0f, 0.0f, 0.0f);
    if (gpAPIPhysic != nullptr) gpAPIPhysic->GetLinearVelocity(mhSelf, nullptr, v);
    return AirFiniteVector(v);
}

void BaseHeroVK::SetSafeLinearVelocity(const BXVector3& velocity) {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(mhSelf, nullptr, AirFiniteVector(velocity));
}

// ---------------------------------------------------------------------------------------------
// Ground probe

float BaseHeroVK::UpdateGroundDetection() {
    // While the ground is held, the last distance, floor flag and normal stay as they are, and
    // even a forced probe returns the old distance.
    if (mbGroundHeld) return mfGroundDistance;
    const uint32_t frame = gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0;
    // One cast per frame serves all callers, and later calls in the same frame get the stored
    // distance. Code that needs a fresh answer within the frame first sets muiGroundProbeFrame to
    // 0xFFFFFFFF, as EnterLand and ScaleMoveByAnimToReachFloor do.
    if (frame == muiGroundProbeFrame) return mfGroundDistance;
    muiGroundProbeFrame = frame;
    const float length = ParamF32(kParam_ProbeLength, kAirDefaultProbeLength);
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return mfGroundDistance;
    // 1. The foot point (the hero's origin, at its feet, raised by the probe radius along its up;
    // by the extra radius more when upside down) and the start point (the ground primitive, else
    // the foot point).
    BXVector3 pos, up(0.0f, 1.0f, 0.0f);
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, &up, nullptr, &pos);
    // The lower bound keeps the cast radius, which is 0.04 smaller, at 0.01 or more.
    const float radius = std::max(mfProbeRadius, 0.05f);
    BXVector3 foot = AirFiniteVector(pos);
    foot += AirFiniteVector(up) * (radius + (up.y < 0.0f ? mfProbeExtraRadius : 0.0f));
    BXVector3 start = foot;
    if (maiPrimitives[0] >= 0) {
        gpAPIPhysic->ColPrimGetWorldPos(kGameObjHandle_Self, nullptr, uint32_t(maiPrimitives[0]), start);
        start = AirFiniteVector(start);
    }
    // 2. The sphere cast with the hero's ground filter.
    const float reach = std::max(start.y - foot.y, 0.0f) + 0.04f + length;
    const BXVector3 delta(0.0f, -reach, 0.0f);
    uint32_t flags = 0x200, objMask = 0x200, envMask = 0x2400101;
    const uint32_t state = GetCurrentState(0);
    if (state == kHeroState_HurtStrong || state == kHeroState_HurtGiant || state == kHeroState_HurtFall) {
        flags |= 0x20;
        objMask |= 0x1;
    }
    // Runs after the hurt states have widened the filter, so it replaces their object mask, while
    // the flag 0x20 they added stays set.
    if (mbSpecialProbe) objMask = 0, envMask = 0x400000;
    PSRayIntersectionIn in = AirRay(start, delta, radius - 0.04f, flags, objMask, envMask, 2, mhSelf);
    PSRayIntersectionOut out;
    uint32_t result = gpAPIPhysic->RayIntersect(in, out);
    // 3. A wall of the environment flagged 0x1000000 is cast through; an object that is not a
    // floor is tried again with a thin ray.
    if (result == kRayResult_Env && (muiStateFlags & kPlayerStateFlag_OnGround) == 0 && (out.uiMask & 0x1000000u) != 0 &&
        !AirIsFloor(out.vNormal)) {
        // The retry happens once and only off the ground. The added exclusion stays in the
        // request, so the thin ray below inherits it too.
        in.uiEnvExcludedMask |= 0x1000000u;
        out = PSRayIntersectionOut();
        result = gpAPIPhysic->RayIntersect(in, out);
    }
    if (result == kRayResult_Object && !AirIsFloor(out.vNormal)) {
        // A wide sphere can catch the edge of an object and report a slanted normal although the
        // hero is over its flat top; a ray of no width tests only what lies straight below. If the
        // ray finds nothing, the sphere's hit stands.
        PSRayIntersectionIn thin = in;
        thin.fRadius = 0.0f;
        PSRayIntersectionOut second;
        const uint32_t thinResult = gpAPIPhysic->RayIntersect(thin, second);
        if (thinResult != kRayResult_None) out = second, result = thinResult;
    }
    // 4. The distance, the floor flag and the floor normal.
    const float hitY = out.vPoint.y;
    // A miss reports the full probe length rather than an infinite distance. EnterFall relies on
    // this: a distance that reaches the probe length means no ground was found within range.
    if (result == kRayResult_None || !std::isfinite(hitY)) {
        mfGroundDistance = length;
        mvGroundNormal = BXVector3(0.0f, 1.0f, 0.0f);
        mbOnFloor = false;
        return mfGroundDistance;
    }
    // Adding and subtracting the radius brings the measure back to the feet. For an upright hero
    // at height 10 with radius 0.3 and a hit at 8.5, this is 10.3 - 0.3 - 8.5 = 1.5. A hit above
    // the feet gives 0, not a negative distance.
    mfGroundDistance = std::max(0.0f, foot.y - radius - hitY);
    // A steep hit still sets the distance but clears the floor flag and leaves the normal pointing
    // up. Tests that use only the distance, such as CheckLand, therefore react to steep surfaces
    // as well.
    mbOnFloor = AirIsFloor(out.vNormal);
    mvGroundNormal = mbOnFloor ? AirFiniteVector(out.vNormal) : BXVector3(0.0f, 1.0f, 0.0f);
    // An index outside the table keeps the last valid material, so the stored value stays below
    // kLandMaterialCount once it is so.
    if (out.iMaterial >= 0 && uint32_t(out.iMaterial) < kLandMaterialCount) muiGroundMaterial = uint32_t(out.iMaterial);
    return mfGroundDistance;
}

// Slows a falling body so that its next step of length dt ends at the floor instead of beyond it.
// Only the vertical speed changes, and only when a floor lies within that step's drop; steep hits
// are left to the contacts.
void BaseHeroVK::StopDropAtFloor(float dt) {
    if (!(dt > 0.0f) || gpAPIPhysic == nullptr || gpAPIGameObj == nullptr) return;
    if ((muiStateFlags & kPlayerStateFlag_Crawling) != 0) return;
    if ((muiStateFlags & kPlayerStateFlag_InAir) == 0 && GetCurrentState(0) != kHeroState_Land) return;
    BUVector3 v(0.0f, 0.0f, 0.0f);
    gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
    // The test is written so that a NaN vertical speed also leaves here, as do rest and upward
    // motion.
    if (!(v.y < 0.0f) || !std::isfinite(v.x) || !std::isfinite(v.z)) return;
    PSPhysicParams params;
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    // Only downward gravity is counted; upward or unreadable gravity is taken as 0.
    const float g = std::isfinite(params.vGravity.y) ? std::min(params.vGravity.y, 0.0f) : 0.0f;
    // The body's lower sphere swept from a little above its place over this step's drop (with
    // the gravity the step adds).
    BXVector3 pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) return;
    const float radius = std::max(mfProbeRadius, 0.05f) - 0.04f;
    const float lift = 0.1f + 0.04f;  // the sphere's lowest point starts this far above the feet
    // Speed after gravity times the step. With v.y = -10, gravity -20 and dt = 0.02, the drop is
    // (10 + 0.4) * 0.02 = 0.208.
    const float drop = -(v.y + g * dt) * dt;
    const BXVector3 start = pos + BXVector3(0.0f, lift + radius, 0.0f);
    const BXVector3 delta(0.0f, -(lift + drop), 0.0f);
    PSRayIntersectionIn in = AirRay(start, delta, radius, 0x200, 0x200, 0x2400101, 2, mhSelf);
    PSRayIntersectionOut out;
    if (gpAPIPhysic->RayIntersect(in, out) == kRayResult_None || !AirIsFloor(out.vNormal)) return;
    // Already touching at the start: the contacts keep it out.
    if (!(out.fFraction > 0.0f) || !std::isfinite(out.fFraction)) return;
    // The sweep began above the feet, so that lift is taken off the travelled distance. In the
    // example the sweep is 0.14 + 0.208 = 0.348 long; a hit at fraction 0.5 leaves 0.174 - 0.14 =
    // 0.034 of free drop.
    const float allowed = std::max(out.fFraction * -delta.y - lift, 0.0f);
    if (allowed >= drop) return;
    // The gravity the step will add is removed in advance: -0.034 / 0.02 + 0.4 = -1.3, which the
    // step turns into -1.7 and so into a drop of 0.034. The cap at 0 keeps this correction from
    // throwing the hero upward when almost no drop is left.
    v.y = std::min(-allowed / dt - g * dt, 0.0f);
    gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, v);
}

// ---------------------------------------------------------------------------------------------
// Tests

bool BaseHeroVK::CheckFall(bool allowRising) {
    // Fall is requested only once, and only while both permissions hold; EnterLand withdraws
    // mbFallingAllowed when a death is pending, which also stops CheckLand.
    if (GetCurrentState(0) == kHeroState_Fall || !mbFallingAllowed || !mbLandingAllowed) return false;
    if (UpdateGroundDetection() <= ParamF32(kParam_GroundedDistance, kDefaultGroundedDistance)) return false;
    // With allowRising set, a hero already in the air and still moving up keeps its state until
    // the climb ends. A hero not flagged as in the air falls whatever its vertical speed.
    if ((muiStateFlags & kPlayerStateFlag_InAir) != 0 && allowRising && GetSafeLinearVelocity().y >= 1e-6f) return false;
    RequestState(kHeroState_Fall);
    return true;
}

// Requests Jump, or FailJump when stunned, and returns true if either was requested. The autopilot
// decides by its own flag and ignores the button; otherwise a forced or buffered jump stands in
// for the button press.
bool BaseHeroVK::CheckJump() {
    if (mbJumpDisabled || !ChallengeManager::IsRewardOwned(ChallengeManager::kReward_Jump)) return false;
    if (mbAutopilot) {
        if (!mbAutopilotJump) return false;
    } else if (!mbForcedJump && !mbBufferedJump) {
        const float jump = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInput_Jump, muiInputChannel) : 0.0f;
        if (!(jump != 0.0f)) return false;
    }
    if (mbStunned) {
        const void* data = nullptr;
        if (gpAPIResource != nullptr && mauiBlocks[2] != 0xFFFFFFFFu) {
            GLParamBlock* block = gpAPIResource->GetParamBlock(mauiBlocks[2]);
            data = block != nullptr ? block->GetData() : nullptr;
        }
        // A zero word forbids the real jump while stunned: on the ground the hero plays the failed
        // one, in the air nothing happens. The fallback of 1 lets the stunned hero jump normally
        // when the block gives no value.
        if (camparams::Reader(data).U32(0x2C, 1) == 0) {
            if ((muiStateFlags & kPlayerStateFlag_OnGround) == 0) return false;
            RequestState(kHeroState_FailJump);
            return true;
        }
    }
    RequestState(kHeroState_Jump);
    return true;
}

bool BaseHeroVK::CheckLand(float minDistance) {
    // The next state is tested, not the current one, so a landing or perch that is already on its
    // way is not requested again.
    const uint32_t next = GetNextState(0);
    if (next == kHeroState_Land || next == kHeroState_WebZipPerch || !mbFallingAllowed || !mbLandingAllowed) return false;
    const float vy = GetSafeLinearVelocity().y;
    const bool hurt = next != kAirNoState && (GetPlayerStateFlags(next) & kPlayerStateFlag_Hurt) != 0;
    // Falling, swinging out, jumping out and hurt states may land at any vertical speed; every
    // other state must be moving down, so a hero that has just left the ground does not land at
    // once.
    if (!(next == kHeroState_Fall || next == kHeroState_WebSwingOut || next == kHeroState_JumpOut || hurt || vy <= -1e-6f)) {
        return false;
    }
    // The faster the fall, the earlier the landing starts. With the default time 0.1 and limit
    // 0.5, -4 gives 0.4 and -8 gives 0.8 cut to 0.5; a rising hero gets minDistance. The limit is
    // applied last and so bounds minDistance too.
    const float lookAhead = std::min(std::max(-vy * ParamF32(kParam_LandLookAheadTime, kAirDefaultLookAheadTime), minDistance),
                                     ParamF32(kParam_LandLookAheadMax, kAirDefaultLookAheadMax));
    // A perch comes before the ground; when it accepts, the ground is not probed here.
    if (CheckLandToPerch(lookAhead)) return true;
    if (UpdateGroundDetection() < lookAhead) {
        RequestState(kHeroState_Land);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Jump curve, air steering and the air-control force

BXVector3 BaseHeroVK::UpdateJumpVelocityFromInput(float dt, float minSpeed, float maxSpeed) {
    (void)dt;
    BXVector3 d;
    const float m = GetAirStick(&d);
    BXVector3 v;
    // Stretches the stick range 0.1 to 1 over the whole speed range, 1.1111112 being 1 / 0.9. With
    // speeds 1 and 7, a stick at 0.55 gives 4 and a full stick 7. Below 0.1 the horizontal
    // velocity stays zero and the hero goes straight up.
    if (m >= 0.1f) v = d * (minSpeed + (maxSpeed - minSpeed) * (m - 0.1f) * 1.1111112f);
    const float t = mfJumpTime;
    // Vertical speed is a function of jump time alone. Both curves peak at about 0.417 s: the
    // plain jump at 6 * 6 / (2 * 14.4) = 1.25 units, the double jump at 9.6 * 9.6 / (2 * 23.04) =
    // 2 units. It overwrites the body's velocity on each call, so anything else that changed that
    // velocity in between is lost.
    v.y = GetCurrentState(0) == kHeroState_DoubleJump ? 9.6f - 23.04f * t : 6.0f - 14.400001f * t;
    v = AirFiniteVector(v);
    SetSafeLinearVelocity(v);
    mbJumpSteered = true;
    VK_LOG("hero", "F%u %s jump t %.4f vy %.4f", AirFrame(), LogName(), double(t), double(v.y));
    return v;
}

// Drives the scripted jump for one step: turn the hero, write the curve's velocity, then advance
// the jump time. Other states leave at once, including a double jump that is not scripted.
void BaseHeroVK::PreUpdateJumpSteering(float dt) {
    const uint32_t state = GetCurrentState(0);
    if (state != kHeroState_Jump && state != kHeroState_JumpOut &&
        !(state == kHeroState_DoubleJump && mbScriptedDoubleJump)) {
        return;
    }
    float scale = 1.0f;
    // An object that follows the engine's time scale uses that scale, any other its own, so the
    // jump curve slows down together with the hero.
    if (gpAPIGameObj != nullptr && gpAPIGameObj->GetScaleWithEngine(kGameObjHandle_Self, nullptr)) {
        scale = gpAPIEngine != nullptr ? gpAPIEngine->GetTimeScale() : 1.0f;
    } else if (gpAPIGameObj != nullptr) {
        scale = gpAPIGameObj->GetTimeScale(kGameObjHandle_Self, nullptr);
    }
    const float step = std::isfinite(dt * scale) ? dt * scale : 0.0f;
    // With a perch target the velocity is not written here and the hero only turns along the
    // velocity it already has; without one the stick steers both facing and speed.
    if (miPerchTarget < 0) {
        UpdateOrientationFromInput(step, false, true);
        UpdateJumpVelocityFromInput(step, ParamF32(kParam_MinGroundSpeed, kAirDefaultMinSpeed),
                                    ParamF32(kParam_MaxGroundSpeed, kAirDefaultMaxSpeed) *
                                        ParamF32(kParam_JumpSpeedFactor, kAirDefaultJumpFactor));
    } else {
        UpdateOrientationFromVel(step, false);
    }
    // Advanced after the velocity is written, so the first step of a jump uses time 0 and its full
    // starting speed of 6. The time also runs on while a perch target is set.
    mfJumpTime += step;
}

// Gives the gravity matched to the jump or double jump animation, chosen by the current state. The
// lengths are looked up once, on the first call, and the results are shared by all heroes; a
// fallback taken then stays for the rest of the run.
BXVector3 BaseHeroVK::GetApproximatedMoveByAnimGravity() {
    static bool sbComputed = false;
    if (!sbComputed) {
        sbComputed = true;
        auto length = [](uint32_t crc) {
            const uint32_t anim = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAirAnimDataType, crc)
                                                           : 0xFFFFFFFFu;
            return anim != 0xFFFFFFFFu && gpAPIAnimation != nullptr ? gpAPIAnimation->AnimationGetDuration(anim) : 0.0f;
        };
        skfJumpAnimLength = length(kAirJumpAnimData);
        skfDoubleJumpAnimLength = length(kAirDoubleJumpAnimData);
        // A missing or zero-length animation gives the state gravity instead of a division by 0.
        const float l1 = skfJumpAnimLength, l2 = skfDoubleJumpAnimLength;
        const bool ok1 = std::isfinite(l1) && l1 > 1e-3f, ok2 = std::isfinite(l2) && l2 > 1e-3f;
        // Gravity falls with the square of the length: a jump animation of 1.2 s gives -28.8 /
        // 1.44 = -20, and one twice as long a quarter of that.
        skfJumpApproximateGravity = ok1 ? -28.8f / (l1 * l1) : kStateGravity;
        skfDoubleJumpApproximateGravity = ok2 ? -51.2f / (l2 * l2) : kStateGravity;
        if (!ok1 || !ok2) {
            VK_LOG("hero", "F%u %s jump animations without length (%.3f, %.3f): state gravity %.1f", AirFrame(), LogName(),
                   double(l1), double(l2), double(kStateGravity));
        }
    }
    const bool dbl = GetCurrentState(0) == kHeroState_DoubleJump;
    return BXVector3(0.0f, dbl ? skfDoubleJumpApproximateGravity : skfJumpApproximateGravity, 0.0f);
}

// Steers or damps the horizontal velocity for one step and leaves the vertical part alone. Given a
// pointer it changes that vector in place; given null it reads the body's velocity and writes it
// back.
void BaseHeroVK::AdjustInAirVelocity(float dt, BXVector3* velocity) {
    BXVector3 v = velocity != nullptr ? AirFiniteVector(*velocity) : GetSafeLinearVelocity();
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    BXVector3 h(v.x, 0.0f, v.z);
    const float speed = h.Length();
    BXVector3 dir = speed > 1e-6f ? h * (1.0f / speed) : BXVector3();
    BXVector3 d;
    const float m = GetAirStick(&d);
    const bool input = m > 1e-6f;
    // The product of the stick and travel directions is compared with a negative limit, so braking
    // needs a stick pointing well against the motion and a speed of at least 5. Slower heroes are
    // steered around instead.
    const bool braking = input && speed >= 5.0f && d * dir <= -skfBrakeInputAngle;
    float newSpeed = speed;
    if (input && !braking) {
        // Acceleration grows with speed: 50 at speed 3, 80 from speed 8 on, and 32 from rest,
        // since the term below 3 is negative. It is then scaled by the stick and the step.
        const BXVector3 steered = h + d * (m * (50.0f + std::min((speed - 3.0f) * 0.2f, 1.0f) * 30.0f) * dt);
        const float length = steered.Length();
        dir = length > 1e-6f ? steered * (1.0f / length) : BXVector3();
        // At or above the limit the speed is set to exactly the limit, so steering then changes
        // only the direction. Excess speed is cut in this branch alone; without input it merely
        // decays.
        newSpeed = speed >= skfMaxAirSpeed ? skfMaxAirSpeed : std::min(length, skfMaxAirSpeed);
    } else {
        // Without input, or when braking, twice the speed is lost per second: a step of 0.02 s
        // takes 4 percent. Bounding the loss by the speed itself keeps a step longer than half a
        // second from reversing the motion.
        newSpeed = speed - std::min(2.0f * speed * dt, speed);
    }
    if (newSpeed < 1e-6f || dir.Length() < 1e-6f) {
        v.x = 0.0f, v.z = 0.0f;
    } else {
        v.x = dir.x * newSpeed, v.z = dir.z * newSpeed;
    }
    if (velocity != nullptr) {
        *velocity = v;
    } else {
        SetSafeLinearVelocity(v);
    }
}

// Works out the force the stick asks for and stores it in mvAirControlForce; nothing is applied to
// the body here. The air time runs on even with an idle stick, and EnterFall restarts it for most
// ways into the fall.
void BaseHeroVK::UpdateAirControlFromInput(float dt) {
    if (std::isfinite(dt)) mfAirTime += dt;
    BXVector3 d;
    const float m = GetAirStick(&d);
    const BXVector3 v = GetSafeLinearVelocity();
    // Cleared before the tests, so each early return leaves no force from an earlier step. 225 is
    // a horizontal speed of 15 squared, at and above which the stick adds none.
    mvAirControlForce = BXVector3();
    if (m < 0.1f || v.x * v.x + v.z * v.z >= 225.0f) return;
    const float t = mfAirTime;
    const float start = ParamF32(kParam_AirRampStart, 0.0f), length = ParamF32(kParam_AirRampLength, 0.0f);
    float low = 0.0f, high = 0.0f;
    if (t <= start) {
        low = ParamF32(kParam_AirForceLow, 0.0f), high = ParamF32(kParam_AirForceHigh, 0.0f);
    } else if (t < start + length && length > 0.0f) {
        const float u = (t - start) / length;
        low = ParamF32(kParam_AirForceLow, 0.0f) * u + ParamF32(kParam_AirRampLow, 0.0f) * (1.0f - u);
        high = ParamF32(kParam_AirForceHigh, 0.0f) * u + ParamF32(kParam_AirRampHigh, 0.0f) * (1.0f - u);
    } else {
        return;
    }
    // The stunned mode's speed setting and factor (as on the ground).
    const float stunSpeed = mbStunned ? mfStunnedSpeedSetting : 1.0f, stun = mbStunned ? mfStunnedFactor : 0.0f;
    const float k = (m - 0.1f) * 1.1111112f;
    // The force runs from low to high with the stick, and stun reduces only the part above low. A
    // speed setting of 0.5 with a factor of 0.4 gives 1 - 0.5 * 0.4 = 0.8 of that part; an
    // unstunned hero gets all of it.
    mvAirControlForce = AirFiniteVector(d * (low + (high - low) * k * (1.0f - (1.0f - stunSpeed) * stun)));
}

// ---------------------------------------------------------------------------------------------
// Gravity

void BaseHeroVK::ApplyStateSpecificGravity() {
    PhysicUtil::SetGravity(0.0f, kStateGravity, 0.0f);
    // The module's parameters are read, changed and written back, so the added flag does not
    // disturb its other settings.
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        params.uiFlags |= 0x8u;
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
}

// Only records the target and the rate; the gravity itself moves in UpdateGravityInterpolation,
// and leaving the Fall state ends the blend.
void BaseHeroVK::StartGravityBlend(const BXVector3& target, float rate) {
    mvTargetGravity = AirFiniteVector(target);
    mfGravityBlendRate = std::isfinite(rate) ? rate : 1.0f;
    mbGravityBlending = true;
}

void BaseHeroVK::UpdateGravityInterpolation(float dt) {
    if (!mbGravityBlending || gpAPIPhysic == nullptr) return;
    PSPhysicParams params;
    // Each step starts from the gravity the body has now, so a change made elsewhere becomes the
    // blend's new starting point instead of being overwritten by a stored one.
    gpAPIPhysic->GetPhysicParams(kGameObjHandle_Self, nullptr, params);
    const BXVector3 g =
        MathUtil::DoLinearVector3Interpolation(mfGravityBlendRate, AirFiniteVector(params.vGravity), mvTargetGravity, dt);
    params.vGravity = AirFiniteVector(g);
    gpAPIPhysic->SetPhysicParams(kGameObjHandle_Self, nullptr, params);
    mbGravityBlending = BXVector3(params.vGravity) * mvTargetGravity > 0.01f;
}

// ---------------------------------------------------------------------------------------------
// Floor helpers

BXVector3 BaseHeroVK::GetEvaluatedFloorNormal(float distance) {
    // Keeps the three sample points apart; at a distance near 0 they would coincide and span no
    // plane. A bad distance also becomes 0.2.
    const float d = std::max(0.2f, std::isfinite(distance) ? distance : 0.2f);
    BXVector3 pos, right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, &pos);
    // The ground under a point: a ray from 1 above it down over 11 (the lowest point when none).
    auto ground = [this](const BXVector3& p) {
        PSRayIntersectionOut out;
        const BXVector3 origin = p + BXVector3(0.0f, 1.0f, 0.0f);
        if (PhysicUtil::Raycast(origin, BXVector3(0.0f, -11.0f, 0.0f), 0.0f, 1, 0x2000001, mhSelf, out) == 0) {
            return origin - BXVector3(0.0f, 11.0f, 0.0f);
        }
        return AirFiniteVector(out.vPoint);
    };
    const BXVector3 aheadRight = ground(pos + at * d + right * d);
    const BXVector3 aheadLeft = ground(pos + at * d - right * d);
    const BXVector3 behind = ground(pos - at * d);
    // The order of the two edges makes the normal point up: on level ground with the hero facing
    // +Z, the product has only a positive Y part. Points in one line give no plane and fall back
    // to straight up.
    BXVector3 n = (aheadLeft - behind).Cross(aheadRight - behind);
    if (n.Length() <= 1e-6f) return BXVector3(0.0f, 1.0f, 0.0f);
    n.Normalize();
    return n;
}

// Stretches an animation's vertical movement so that it ends at the ground below the hero. Without
// an animation or its final move-bone position the scale stays as it was.
void BaseHeroVK::ScaleMoveByAnimToReachFloor(uint32_t animation) {
    if (gpAPIAnimation == nullptr || animation == 0xFFFFFFFFu) return;
    BUVector3 final(0.0f, 0.0f, 0.0f);
    BUVector4 rotation;
    if (gpAPIAnimation->AnimationGetMoveBoneFinalPosition(animation, &final, &rotation) == 0) return;
    // Forces a new probe, since the distance stored earlier in this frame may belong to another
    // position.
    muiGroundProbeFrame = 0xFFFFFFFFu;
    const float ground = UpdateGroundDetection();
    const float y = -final.y;
    // An animation that goes down 2 over ground 3 away gets 3 / 2 = 1.5. One without vertical
    // movement keeps 1, which avoids a division by 0; the horizontal scale is always 1.
    const float scale = std::fabs(y) > 1e-6f && std::isfinite(ground / y) ? ground / y : 1.0f;
    mvMoveByAnimScale = BXVector3(1.0f, scale, 1.0f);
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        params.vLinearScale = mvMoveByAnimScale;
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
}

bool BaseHeroVK::CheckCollisionByDoubleRay(const BXVector3& from, const BXVector3& to, const BXVector3& up,
                                           BXVector3* hit) {
    const BXVector3 v = from - to;
    // The first ray runs backward, from a point a tenth of the way from the end and 0.5 along up.
    // With from at 0 and to 10 ahead, it starts 9 ahead, half a unit up, and ends at from.
    const BXVector3 origin = to + v * 0.1f + up * 0.5f;
    PSRayIntersectionOut out;
    bool found = PhysicUtil::Raycast(origin, from - origin, 0.0f, 1, 0x2000001, mhSelf, out) != 0;
    if (!found) {
        // The second ray goes from the start one up vector's length down; its record is cleared
        // first so nothing of the failed cast remains in it.
        out = PSRayIntersectionOut();
        found = PhysicUtil::Raycast(from, -up, 0.0f, 1, 0x2000001, mhSelf, out) != 0;
    }
    // The point is written even when neither ray hits; callers must use the return value to tell a
    // real hit from this substitute.
    if (hit != nullptr) *hit = found ? BXVector3(out.vPoint) : from - up;
    return found;
}

void BaseHeroVK::FixeLookUpToWorldUp() {
    BXMatrix3 look;
    mLookHelper.GetLookOri(look);
    const BXVector3 up = look.row[1], at = look.row[2];
    // 0.99 is a tilt of about 8 degrees; a look that upright is left unchanged.
    if (up.y >= 0.99f) return;
    // When the look points almost straight down, its up vector points ahead and can serve as the
    // new forward; when it points up, ahead is the opposite of up. This gives a usable heading
    // where the forward vector itself has almost no horizontal part.
    const BXVector3 wantedAt = at.y <= -0.98f ? up : -up;
    look.FromUpAndWantedAt(BXVector3(0.0f, 1.0f, 0.0f), wantedAt);
    mLookHelper.SetLookOri(look);
}

// ---------------------------------------------------------------------------------------------
// Jump (8)

void BaseHeroVK::EnterJump(uint32_t) {
    if (gpAPILogic != nullptr) {
        const uint8_t one = 1;
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_JumpStarted, &one, 1, kPostQueue_Auto);
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraJump, nullptr, 0, kPostQueue_Auto);
    }
    // The tuning word is in degrees per second and the look helper is given radians: the default
    // 360 becomes about 6.28.
    const float turn = ParamF32(kParam_AirTurnSpeed, kAirDefaultTurnSpeed) * kAirDegToRad;
    mLookHelper.SetLookMaxSpeed(turn, turn);
    // The scripted curve supplies the whole vertical motion, so gravity is switched off; left on,
    // it would pull at the velocity between the curve's writes. The jump time must start at 0 for
    // the curve to begin at its full speed.
    PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
    mfJumpTime = 0.0f;
    PlayMainAnim(32, 0x18, 1, 0.1f);
    TryPlayGrunt(4, 0);
    ResetComboNodesData(false);
    mbJumpSteered = false;
    mbAirSteeringAllowed = true;
    mbDoubleJumpAvailable = true;
    // The stored press is used up by this jump; kept, it would make CheckJump accept another jump
    // without the button.
    mbBufferedJump = false;
    mucLandingKind = 0;
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    mfJumpStartHeight = AirFinite(pos.y);
    mfStateTime = 0.0f;
    mfJumpHoldTime = 0.0f;
    mbCombatAir = false;
    mPerchHelpStates.ClearBit(kHeroState_Jump);
    VK_LOG("hero", "F%u %s jump from %.3f", AirFrame(), LogName(), double(mfJumpStartHeight));
}

// States that carry the air motion on, and the landing, skip InitMove; any other follower gets it
// here.
void BaseHeroVK::ExitJump(uint32_t next) {
    if (!AirStateIn(next, {kHeroState_DoubleJump, kHeroState_JumpOut, kHeroState_Fall, kHeroState_Land,
                           kHeroState_WebSwingIn})) {
        InitMove();
    }
}

// Reacts to the end of an animation by moving the hero to its next state, and returns 1 when the
// animation is one of its own. States are tested as well as animations, because an end message
// alone does not show that the hero is still in the state that started it.
int32_t BaseHeroVK::HandleJumpAnimEnd(void* data) {
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    // GetAnim gives kNoAnim for an empty slot, so without this test a message carrying that value
    // would match the first empty slot.
    if (end == nullptr || end->hResource == kNoAnim) return 0;
    const uint32_t state = GetCurrentState(0), next = GetNextState(0);
    const uint32_t anim = end->hResource;
    if (anim == GetAnim(32)) {
        // Acts only while Jump is still the next state, so a change already requested is not
        // replaced. A landing close below wins over JumpOut.
        if (next == kHeroState_Jump && !CheckLand(0.04f)) RequestState(kHeroState_JumpOut);
        return 1;
    }
    if (anim == GetAnim(33)) {
        if (next == kHeroState_WebZipPerch) {
            AnimTreeHelper::Play(end, GetAnim(79), 0x18, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        } else if (state == kHeroState_JumpOut && !CheckFall(true) && !CheckLand(0.04f)) {
            // The two checks request their own states when they succeed. This request covers what
            // they turn down, such as a hero still rising or one just above the ground but not
            // ready to land.
            RequestState(kHeroState_Fall);
        }
        return 1;
    }
    if (anim == GetAnim(34) && state == kHeroState_DoubleJump) {
        RequestState(kHeroState_Fall);
        return 1;
    }
    if (anim == GetAnim(35) && state == kHeroState_FailJump) {
        RequestState(kHeroState_Idle);
        return 1;
    }
    if (anim == GetAnim(163) && (state == kHeroState_DoubleJump || state == kHeroState_OffLimitPushBack)) {
        if (!CheckFall(true) && !CheckLand(0.04f)) RequestState(kHeroState_Fall);
        return 1;
    }
    if (anim == GetAnim(43) && state == kHeroState_WebClimb) {
        // Saves the climb's velocity, because EnterFall sets the body to mvExitVelocity and the
        // speed would otherwise be lost.
        mvExitVelocity = GetSafeLinearVelocity();
        RequestState(kHeroState_Fall);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Fall (13)

void BaseHeroVK::EnterFall(uint32_t previous) {
    mbCombatAir = false;
    // After a double jump, web climb or attack the fall cannot be steered, and the double jump is
    // not handed out again; from other states both are granted.
    mbAirSteeringAllowed = !AirStateIn(previous, {kHeroState_DoubleJump, kHeroState_WebClimb, kHeroState_Attack});
    if (!AirStateIn(previous, {kHeroState_DoubleJump, kHeroState_WebClimb, kHeroState_Attack})) mbDoubleJumpAvailable = true;
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetBodyActivationState(kGameObjHandle_Self, nullptr, kPSActivationState_Active);
    SetAudioVariable(5, 0.0f);
    muiFallPreviousState = previous;
    ResetComboNodesData(false);
    // A jump keeps 80 percent of its handed-over velocity, so 5 becomes 4. This must come before
    // the velocity is given to the body at the end of this method.
    if (AirStateIn(previous, {kHeroState_Jump, kHeroState_JumpOut, kHeroState_DoubleJump})) mvExitVelocity *= 0.8f;
    // Fall borrows the camera slot of the state before it, so starting to fall does not by itself
    // change the camera; ExitFall puts the slot back to 7.
    if (previous < muiStateTableCount) mpuiStateCameraSlots[kHeroState_Fall] = mpuiStateCameraSlots[previous];
    // After these three states the air time and force run on, so the air control continues where
    // it was instead of starting again.
    if (!AirStateIn(previous, {kHeroState_WebSwingOut, kHeroState_WebThrowKickObject, kHeroState_WebZip})) {
        mfAirTime = 0.0f;
        mvAirControlForce = BXVector3();
    }
    mbAirControlForce = false;
    const float turn = ParamF32(kParam_AirTurnSpeed, kAirDefaultTurnSpeed) * kAirDegToRad;
    mLookHelper.SetLookMaxSpeed(turn, turn);
    // Only a web climb eases into the state gravity; from other states it applies at once.
    if (previous == kHeroState_WebClimb) {
        StartGravityBlend(BXVector3(0.0f, kStateGravity, 0.0f), 1.0f);
    } else {
        PhysicUtil::SetGravity(0.0f, kStateGravity, 0.0f);
    }
    const float ground = UpdateGroundDetection();
    const float shortBlend = ParamF32(kParam_ShortFallBlend, 0.2f), longBlend = ParamF32(kParam_LongFallBlend, 0.2f);
    // The landing kind picked here decides the animation in EnterLand: 2 for a short fall, 3 after
    // a swing and 4 when the probe found no ground. The order matters, as a swing out with no
    // ground in range gets 4, not 3.
    if (mbShortFall ||
        (previous != kHeroState_WebSwingOut && ground < ParamF32(kParam_AirborneDistance, kDefaultAirborneDistance))) {
        mucLandingKind = 2;
        PlayMainAnim(59, 0x18, 2, shortBlend);
    } else if (ground >= ParamF32(kParam_ProbeLength, kAirDefaultProbeLength)) {
        mucLandingKind = 4;
        PlayMainAnim(58, 0x18, 2, longBlend);
    } else if (previous == kHeroState_WebSwingOut) {
        mucLandingKind = 3;
        PlayMainAnim(58, 0x18, 2, longBlend);
    } else {
        mucLandingKind = 2;
        PlayMainAnim(58, 0x18, 2, shortBlend);
    }
    mbShortFall = false;
    mbLongFallEndPlayed = false;
    // mvExitVelocity is how the previous state hands over its speed: whatever it holds here
    // becomes the body's velocity, replacing the current one. ExitFall clears it so that it does
    // not leak into a later fall.
    SetSafeLinearVelocity(mvExitVelocity);
    mfStateTime = 0.0f;
    mfFallActionDelay = 0.0f;
    mfJumpHoldTime = 0.0f;
}

void BaseHeroVK::ExitFall(uint32_t next) {
    const uint32_t slot = GetStateCameraSlot(kHeroState_Fall);
    // The borrowed camera is unregistered only if the next state uses another slot. This has to
    // happen before the slot is set back to 7 below, since after that the borrowed slot is no
    // longer known.
    if (next < muiStateTableCount && GetStateCameraSlot(next) != slot) {
        const GameObjHandle manager = PlayerData::GetCameraManager(muiUniverse);
        if (manager != kInvalidGameObjHandle && slot != 0 && slot < kCameraSlotCount &&
            maCameras[slot].hCamera != kInvalidGameObjHandle) {
            CameraManager::UnregisterCamera(manager, maCameras[slot]);
        }
    }
    if (muiStateTableCount > kHeroState_Fall) mpuiStateCameraSlots[kHeroState_Fall] = 7;
    if (muiFallSound != 0xFFFFFFFFu) FXUtil::StopSoundEvent(&muiFallSound, 3);
    mbAirControlForce = false;
    mvExitVelocity = BXVector3();
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    // A double jump carries the motion on, and the landing leaves InitMove to its own exit.
    if (next != kHeroState_DoubleJump && next != kHeroState_Land) InitMove();
    mbGravityBlending = false;
}

// ---------------------------------------------------------------------------------------------
// Land (16)

void BaseHeroVK::EnterLand(uint32_t previous) {
    if (gpAPILogic != nullptr) {
        // Three floats at offsets 0, 4 and 8 and a byte at 12 make up the message, so 13 of the 16
        // bytes are sent. Copying byte by byte avoids padding and alignment questions.
        uint8_t record[16] = {};
        const float big = FLT_MAX, half = 0.5f;
        std::memcpy(record, &big, 4);
        std::memcpy(record + 4, &half, 4);
        std::memcpy(record + 8, &big, 4);
        record[12] = 12;
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraRelay, record, 13, kPostQueue_Auto);
    }
    StartLandFXOnEnv();
    TryPlayGrunt(6, 0);
    mbLandFromHurt = previous == kHeroState_Hurt || (previous != kAirNoState && ParentOf(previous) == kHeroState_Hurt);
    if (mucLandingKind == 5) mbCombatAir = false, mbCancelWindow = false;
    else mbCancelWindow = true;
    if (muiFallSound != 0xFFFFFFFFu) FXUtil::StopSoundEvent(&muiFallSound, 3);
    // With falling forbidden, CheckFall and CheckLand both refuse, so neither can pull a dying
    // hero out of its landing.
    if (mbDeathPending) mbFallingAllowed = false;
    // Upward speed left over from the air is turned downward, so the stored velocity never points
    // off the ground during the landing.
    if (mvExitVelocity.y > 0.0f) mvExitVelocity.y = -mvExitVelocity.y;
    mbMayRecover = mbLastHitNot13;
    BXVector3 stickDir;
    const float stick = GetAirStick(&stickDir);
    // A long fall with the stick held becomes kind 3, which plays the moving landing 69 instead of
    // the heavy 67 and its follow-up.
    if (mucLandingKind == 4 && stick > 0.1f) mucLandingKind = 3;
    uint32_t anim = 63;
    switch (mucLandingKind) {
        case 0:
        case 2:
            if (CheckLandToMove(false)) {
                anim = 64;
            } else if (mbCombatIdle) {
                anim = 65;
            } else {
                // The standing landing probes again, because the distance stored earlier in this
                // frame may predate the contact.
                muiGroundProbeFrame = 0xFFFFFFFFu;
                UpdateGroundDetection();
                anim = 63;
            }
            break;
        case 1: anim = 62; break;
        case 3: anim = stick > 0.1f ? 69 : 63; break;
        case 4: anim = 67; break;
        default: {
            static const uint32_t kStrong[4] = {104, 109, 111, 126};
            const uint32_t k = mucLandingKind;
            // Kinds 5 to 8 index the table from 0, so 5 plays 104 and 8 plays 126; an unknown kind
            // gets the plain 63. All of them stop the horizontal motion and hold the hero until
            // ExitLand releases it.
            anim = k >= 5 && k <= 8 ? kStrong[k - 5] : 63;
            BXVector3 v = GetSafeLinearVelocity();
            v.x = 0.0f, v.z = 0.0f;
            SetSafeLinearVelocity(v);
            mbLandingHold = true;
            break;
        }
    }
    // Kinds 0, 2, 3 and 4 blend in over 0.1; kind 1 and those from 5 up start at once.
    const bool blended = mucLandingKind == 0 || (mucLandingKind >= 2 && mucLandingKind <= 4);
    PlayMainAnim(anim, 24, blended ? 2 : 0, blended ? 0.1f : 0.0f);
    VK_LOG("hero", "F%u %s land kind %u anim %u", AirFrame(), LogName(), uint32_t(mucLandingKind), anim);
    if (previous == kHeroState_CrawlToJump && gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
    }
    BXVector3 holderAt(0.0f, 0.0f, 1.0f);
    const GameObjHandle holder = PlayerData::GetCameraHolderID(muiUniverse);
    if (holder != kInvalidGameObjHandle && gpAPIGameObj != nullptr) {
        gpAPIGameObj->GetPos(holder, nullptr, nullptr, nullptr, &holderAt, nullptr);
    }
    // A camera looking steeply down is turned back to level (its pitch toward the Z axis, its yaw
    // kept, at a quarter turn a second); any other snaps its axes.
    if (holderAt.y < -0.7f) {
        const BUVector3 level(0.0f, 0.0f, 1.0f);
        ReOrientHeroCam(&level, nullptr, kAirPi * 0.5f, Enums::kCamContext_HeroState);
    } else if (gpAPILogic != nullptr) {
        const uint8_t flags[3] = {0, 1, 1};
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraStopBlend, flags, sizeof flags, kPostQueue_Auto);
    }
    mfStateTime = 0.0f;
}

int32_t BaseHeroVK::HandleLandAnimEnd(void* data) {
    auto* end = static_cast<AnimCueEnd_MsgData*>(data);
    if (end == nullptr || end->hResource == kNoAnim) return 0;
    const uint32_t state = GetCurrentState(0);
    const uint32_t anim = end->hResource;
    // The heavy landing has two parts: the end of 67 starts 68, and only the end of 68, listed
    // below, lets the hero leave the state.
    if (anim == GetAnim(67)) {
        AnimTreeHelper::Play(end, GetAnim(68), 24, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
        return 1;
    }
    for (uint32_t slot : {62u, 63u, 64u, 65u, 68u, 69u, 104u, 109u, 111u, 126u}) {
        if (anim != GetAnim(slot)) continue;
        // A change of movement goes first, and the idle state is requested only if there is none.
        // In any other state the end is still reported as handled but changes nothing.
        if ((state == kHeroState_Land || state == kHeroState_WebSwingOut) && !CheckMoveTypeChange(0.0f)) {
            RequestState(muiGroundIdleState);
        }
        return 1;
    }
    return 0;
}

void BaseHeroVK::ExitLand(uint32_t next) {
    // Landing out of a hurt state resets the combo unless an attack follows. The missing state is
    // tested first so that ParentOf is not called with it.
    if (mbLandFromHurt && (next == kAirNoState || ParentOf(next) != kHeroState_Attack)) ResetComboNodesData(true);
    mucLandingKind = 0;
    // A fall that follows, for example over an edge, keeps its motion; other states start from
    // InitMove.
    if (next != kHeroState_Fall) InitMove();
    mbLandFromHurt = false;
    mbLandingHold = false;
    // A jump press stored but not used by the time the landing ends is dropped, so it cannot start
    // a jump later.
    mbBufferedJump = false;
    mbMayRecover = true;
}

// ---------------------------------------------------------------------------------------------
// Checks of the later parts of the hero

