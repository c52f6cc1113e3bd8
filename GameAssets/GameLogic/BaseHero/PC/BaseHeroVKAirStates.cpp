// The hero's airborne and landing states: the updates of Jump (8), JumpOut (9), DoubleJump (11),
// FailJump (12), Fall (13) and Land (16), the entries and exits of JumpOut, DoubleJump and
// FailJump, and the shared airborne tests (double jump, web-climb jump, land to run), the
// righting of the up axis, the snap to the ground and the landing effects.
#include <algorithm>
#include <cmath>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/BaseGameplay/WebNode/WebSwingHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/MathUtil.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/Main/Util/PhysicUtil.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "Platform/Os/Log.h"

namespace {

// Pi / 180. The default turn speed of 360 degrees becomes about 6.283 radians per second, the unit
// the look helper and the angular velocity below are given.
constexpr float kAirStatesDegToRad = 0.017453292f;
constexpr float kAirStatesTurnSpeed = 360.0f;

// Turns NaN and infinity into 0, so the log line in EnterDoubleJump prints a plain number.
float AirStatesFinite(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared pieces of the updates

void BaseHeroVK::UpdateJumpHoldTime(float dt) {
    // Without an input interface the button reads as released, which resets the timer instead of
    // leaving an old hold running.
    const float jump = gpAPIInput != nullptr ? gpAPIInput->GetInput(kInput_Jump, 1) : 0.0f;
    if (jump == 0.0f) {
        mfJumpHoldTime = 0.0f;
    } else if (std::isfinite(dt)) {
        // A NaN step would stay in the sum and keep every later "> 0.5" test false until the
        // button is released, so a non-finite step is skipped.
        mfJumpHoldTime += dt;
    }
}

// A negative mfStateTime marks the delay as already spent. EnterDoubleJump arms it again with 0
// and clears the state's bit. With steps of 0.125 the time runs 0.125, 0.25, 0.375; the third step
// sets the bit and stores -1, so the bit is set once per arming.
void BaseHeroVK::UpdatePerchHelpDelay(float dt, uint32_t state) {
    if (mfStateTime < 0.0f) return;
    if (std::isfinite(dt)) mfStateTime += dt;
    if (mfStateTime >= 0.3f) {
        mPerchHelpStates.SetBit(state);
        mfStateTime = -1.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// Updates

void BaseHeroVK::UpdateJump(float dt) {
    UpdatePerchHelpDelay(dt, kHeroState_Jump);
    UpdateGroundDetection();
    // The grab test runs only when TryCombo(0) did not take the frame.
    if (!TryCombo(0)) CheckWebGrabAndCombo(dt);
    UpdateJumpHoldTime(dt);
    // The hold time is brought up to date just before this test, so the current frame already
    // counts towards the half second.
    if (mfJumpHoldTime > 0.5f && CheckWebJump()) return;
    if (!CheckWebSwing(dt, false)) CheckAirToCrawl(dt);
    // Until the jump is steered, none of the ways out in this block is tried. Their order is the
    // priority: perch, then double jump, then plain landing.
    if (mbJumpSteered) {
        if (CheckLandToPerch(-1.0f) || CheckDoubleJump() || CheckLand(0.04f)) return;
    }
}

void BaseHeroVK::UpdateJumpOut(float dt) {
    UpdateGroundDetection();
    // Recorded every frame, so the value left behind when the state ends is the one from its last
    // update.
    mvRememberedVelocity = GetSafeLinearVelocity();
    CheckWebGrabAndCombo(dt);
    UpdateJumpHoldTime(dt);
    if (mfJumpHoldTime > 0.5f && CheckWebJump()) return;
    // The first test that succeeds ends the update, so a landing is looked for only when swing,
    // perch, double jump and crawl have all refused.
    if (CheckWebSwing(dt, false) || CheckLandToPerch(-1.0f) || CheckDoubleJump() || CheckAirToCrawl(dt)) return;
    CheckLand(0.04f);
}

void BaseHeroVK::UpdateDoubleJump(float dt) {
    UpdatePerchHelpDelay(dt, kHeroState_DoubleJump);
    UpdateGroundDetection();
    // A scripted double jump is not turned along its velocity here.
    if (!mbScriptedDoubleJump) UpdateOrientationFromVel(dt, false);
    mvRememberedVelocity = GetSafeLinearVelocity();
    // After a zip the swing is held back until mfAirTime passes 0.2; EnterDoubleJump starts that
    // time at 0. From other states a swing can follow at once.
    if ((!mbFromZip || mfAirTime > 0.2f) && CheckWebSwing(dt, false)) return;
    if (CheckAirToCrawl(dt)) return;
    if (mbJumpSteered && !CheckLandToPerch(-1.0f)) CheckLand(0.04f);
    UpdateJumpHoldTime(dt);
    const bool pressed = gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Jump, 1);
    // Either a hold of more than half a second or a fresh press asks for the web climb, unlike
    // Jump and JumpOut, which accept only the hold.
    if (mfJumpHoldTime > 0.5f || pressed) CheckWebJump();
    // Close to the ground, below 1 unit by default, no grab or combo is started.
    if (mfGroundDistance >= ParamF32(kParam_DoubleJumpActionHeight, 1.0f)) CheckWebGrabAndCombo(dt);
}

void BaseHeroVK::UpdateFall(float dt) {
    const float ground = UpdateGroundDetection();
    // 2. The end of a long fall, once, below 10 above the ground.
    if (mucLandingKind == 4 && ground < 10.0f && !mbLongFallEndPlayed) {
        // Set before the animation is looked up, so a missing clip is not searched for again on
        // the following frames.
        mbLongFallEndPlayed = true;
        const uint32_t end = GetAnim(66);
        // A clip that is already on the body node is left running instead of being restarted.
        if (end != kNoAnim && maAnimTrees[0].GetPlaying(kNode_Body) != end) PlayMainAnim(66, 8, 2, 0.1f);
    }
    UpdateOrientationFromVel(dt, true);
    if (std::isfinite(dt)) mfFallActionDelay -= dt;
    // The delay is refilled only after an action really started. With the default 0.5, a failed
    // try is repeated on the next frame, while a successful one blocks the next for half a second.
    if (mfFallActionDelay <= 0.0f && CheckWebGrabAndCombo(dt)) {
        mfFallActionDelay = ParamF32(kParam_FallActionDelay, 0.5f);
        return;
    }
    // A plain landing is possible only on frames where the hero's up axis has reached world up.
    // While he is still turning, the perch test further down remains open to him, but CheckLand
    // does not.
    if (UpdateUpByVel(dt, BXVector3(0.0f, 1.0f, 0.0f))) {
        if (CheckLandToPerch(-1.0f) || CheckLand(0.04f)) return;
    }
    UpdateJumpHoldTime(dt);
    if (!CheckWebSwing(dt, false) && !CheckAirToCrawl(dt) && !CheckLandToPerch(-1.0f)) CheckDoubleJump();
    SetAudioVariable(5, 0.0f);
}

void BaseHeroVK::UpdateLand(float dt) {
    // 1. While the hero may recover, the combo input is refreshed.
    if (mbMayRecover) mComboHelper.CheckComboInput();
    // 2. Upright, facing the current forward direction.
    if (gpAPIGameObj != nullptr) {
        // Only the forward axis is read. The orientation is rebuilt from world up and that
        // direction, so a tilt left from the flight goes while the heading is kept.
        BXVector3 at(0.0f, 0.0f, 1.0f);
        gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &at, nullptr);
        BXMatrix3 look;
        look.FromUpAndWantedAt(BXVector3(0.0f, 1.0f, 0.0f), at);
        mLookHelper.SetLookOri(look);
        mLookHelper.UpdateLook(dt, kGameObjHandle_Self, false, false);
    }
    // 3. A landing hero never moves up.
    BXVector3 v = GetSafeLinearVelocity();
    // The upward speed is mirrored, not zeroed: 3 up becomes 3 down, which presses the hero to the
    // ground.
    if (v.y > 0.0f) v.y = -v.y;
    SetSafeLinearVelocity(v);
    UpdateGroundDetection();
    // 5. The stick at rest stops the landing (and any stick during a forced walk).
    const float stick = GetAirStick(nullptr);
    if ((stick != 0.0f && muiGroundIdleState == kHeroState_ForceWalkIdle) ||
        (stick == 0.0f && mbLandingAllowed && mucLandingKind <= 5)) {
        // Only the horizontal part is cleared; the vertical speed stays, so a hero still above the
        // ground keeps coming down. Landing kinds above 5 are not stopped by a resting stick.
        v.x = 0.0f, v.z = 0.0f;
        SetSafeLinearVelocity(v);
    } else if (stick != 0.0f) {
        // A landing that goes on moving moves at most at the run's speed: a steered fall's air
        // speed does not slide on along the ground.
        const float run = GroundSpeedParam(kParam_MaxGroundSpeed, 0.0f) * mfSpeedFactor;
        const float h = std::sqrt(v.x * v.x + v.z * v.z);
        // Scales both parts alike, so the direction is kept. With run 6 and a velocity of (6, 8)
        // in x and z, h is 10 and k is 0.6, giving (3.6, 4.8), whose length is 6.
        if (h > run && h > 0.0f) {
            const float k = run / h;
            v.x *= k, v.z *= k;
            SetSafeLinearVelocity(v);
        }
    }
    // 6.–7. Until the cancel window opens the hero can only fall; strong landings run out.
    if (!mbCancelWindow || !mbLandingAllowed || !mbMayRecover) {
        CheckFall(true);
        return;
    }
    if (mucLandingKind > 5) return;
    if (CheckWebGrabAndCombo(dt)) return;
    // 9. A jump pressed above the ground is kept until the ground is reached.
    if (mfGroundDistance < 0.04f) {
        if (CheckJump()) return;
    } else if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Jump, muiInputChannel)) {
        // The same 0.04 decides between jumping and keeping the press: at 0.1 above the ground a
        // press only sets the flag.
        mbBufferedJump = true;
    }
    if (CheckWebSwing(dt, false) || CheckLandToMove(true)) return;
    CheckLandToPerch(dt);
}

// Runs on every update, so any speed the hero picks up in this state is overwritten again; the
// time step plays no part.
void BaseHeroVK::UpdateFailJump(float) { SetSafeLinearVelocity(BXVector3()); }

// ---------------------------------------------------------------------------------------------
// Entries and exits

void BaseHeroVK::EnterJumpOut(uint32_t) { PlayMainAnim(33, 0x18, 0, 0.0f); }

void BaseHeroVK::ExitJumpOut(uint32_t next) {
    // InitMove is left out when the flight continues as a double jump or fall, or ends in a
    // landing. ExitDoubleJump follows the same rule for Fall and Land.
    if (next != kHeroState_DoubleJump && next != kHeroState_Fall && next != kHeroState_Land) InitMove();
}

void BaseHeroVK::EnterFailJump(uint32_t) { PlayMainAnim(35, 0x10, 1, 0.1f); }

void BaseHeroVK::EnterDoubleJump(uint32_t previous) {
    // 1.–3.
    TryPlayGrunt(5, 0);
    // Kind 2 is not the 4 that UpdateFall needs for its long-fall ending, and it lies within the
    // limit of 5 up to which UpdateLand lets the player break off the landing.
    mucLandingKind = 2;
    miLastZipTarget = -1;
    // The old target must be copied before the next line clears it to -1.
    miPreviousPerchTarget = miPerchTarget;
    miPerchTarget = -1;
    mfAirTime = 0.0f;
    const float turn = ParamF32(kParam_AirTurnSpeed, kAirStatesTurnSpeed) * kAirStatesDegToRad;
    mLookHelper.SetLookMaxSpeed(turn, turn);
    // 4.–6.
    BXVector3 v = GetSafeLinearVelocity();
    mvMoveByAnimScale = BXVector3(1.0f, 1.0f, 1.0f);
    PlayMainAnim(34, 0x18, 1, ParamF32(kParam_DoubleJumpBlend, 0.1f));
    // Closes the perch and landing tests in UpdateDoubleJump until the flag is set again, so the
    // take-off is not taken for a landing.
    mbJumpSteered = false;
    // Makes CheckDoubleJump refuse a further double jump until the flag is given back.
    mbDoubleJumpAvailable = false;
    // 7. DoubleJump borrows WebSwingOut's camera.
    if (muiStateTableCount > kHeroState_WebSwingOut) {
        // The count is checked first so that the WebSwingOut slot read here lies inside the table.
        // A scripted double jump replaces this camera again in step 10.
        mpuiStateCameraSlots[kHeroState_DoubleJump] = mpuiStateCameraSlots[kHeroState_WebSwingOut];
    }
    // 8. The launch.
    v.y = 0.0f;
    // The horizontal speed grows by 15 percent, while the climb is a fixed 20 whatever the hero
    // was doing: (10, -30, 0) becomes (11.5, 20, 0). A fast fall therefore does not weaken the
    // jump.
    v *= 1.15f;
    v.y = 20.0f;
    SetSafeLinearVelocity(v);
    // 9. The physics context without its move-by-animation bit.
    if (gpAPIPhysic != nullptr) {
        gpAPIPhysic->SetContext(kGameObjHandle_Self, nullptr, GetStatePhysicContext(kHeroState_DoubleJump) & ~1u);
    }
    // 10. The scripted curve flies without gravity; a swing release keeps a strong one.
    if (mbScriptedDoubleJump) {
        if (muiStateTableCount > kHeroState_DoubleJump) mpuiStateCameraSlots[kHeroState_DoubleJump] = muiDoubleJumpCameraSlot;
        PhysicUtil::SetGravity(0.0f, 0.0f, 0.0f);
        mfJumpTime = 0.0f;
    } else {
        // From 20 upwards, with gravity alone acting, -40 gives a rise of 5 units in 0.5 seconds
        // and -50 one of 4 units in 0.4 seconds.
        PhysicUtil::SetGravity(0.0f, previous == kHeroState_WebSwingOut ? -50.0f : -40.0f, 0.0f);
    }
    // 11.–12.
    mfJumpHoldTime = 0.0f;
    // Arms UpdatePerchHelpDelay, which sets the bit cleared on the next line once 0.3 seconds have
    // passed.
    mfStateTime = 0.0f;
    mPerchHelpStates.ClearBit(kHeroState_DoubleJump);
    mbFromZip = previous == kHeroState_WebZip;
    mbPerchLeap = false;
    mbZipRequest = false;
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    VK_LOG("hero", "F%u %s jump from %.3f", camlog::Frame(), LogName(), double(AirStatesFinite(pos.y)));
}

void BaseHeroVK::ExitDoubleJump(uint32_t next) {
    // Replaces the value recorded by the last update, so the next state finds a plain downward
    // speed of 15 with no horizontal part.
    mvRememberedVelocity = BXVector3(0.0f, -15.0f, 0.0f);
    if (next != kHeroState_Fall && next != kHeroState_Land) InitMove();
    mbZipRequest = false;
}

// ---------------------------------------------------------------------------------------------
// Shared airborne tests

bool BaseHeroVK::CheckDoubleJump() {
    if (!mbDoubleJumpAvailable || mbPerchLock) return false;
    // A pending zip jump stands in for the button press.
    if (!mbZipJump && !(gpAPIInput != nullptr && gpAPIInput->IsInputDown(kInput_Jump, muiInputChannel))) return false;
    if (!ChallengeManager::IsRewardOwned(ChallengeManager::kReward_DoubleJump)) return false;
    // Decided before the request because EnterDoubleJump reads the flag to choose gravity and
    // camera. Only a jump out of WebSwingOut is unscripted.
    mbScriptedDoubleJump = GetCurrentState(0) != kHeroState_WebSwingOut;
    RequestState(kHeroState_DoubleJump);
    return true;
}

bool BaseHeroVK::CheckWebJump() {
    const uint32_t state = GetCurrentState(0);
    // The range test comes first, so the bit set is never asked about a number beyond the known
    // states.
    if (state >= kHeroState_Count || !herostates::kCanWebClimbStates.TestBit(state)) return false;
    if (!ChallengeManager::IsRewardOwned(ChallengeManager::kReward_WebClimbJump) ||
        muiGroundIdleState == kHeroState_ForceWalkIdle || !mbWebClimbAllowed) {
        return false;
    }
    // The point 11 above the hero must be a web swing point (outside every no-swing zone).
    BXVector3 pos;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    pos.y += 11.0f;
    if (!WebSwingHelper::IsWebSwingPoint(pos)) return false;
    RequestState(kHeroState_WebClimb);
    return true;
}

// With switchState false this only answers whether ground and stick would allow running; it
// neither looks at the animation nor requests a state.
bool BaseHeroVK::CheckLandToMove(bool switchState) {
    if (muiGroundIdleState == kHeroState_ForceWalkIdle) return false;
    // Written as negated comparisons so that a NaN distance or stick value also ends in a refusal.
    if (!(mfGroundDistance < 0.25f) || !(GetAirStick(nullptr) > 0.1f)) return false;
    if (!switchState) return true;
    // A landing animation without length counts as played out.
    const float duration = maAnimTrees[0].GetDuration(kNode_Body);
    if (std::isfinite(duration) && duration > 0.0f) {
        const float played = maAnimTrees[0].GetTime(kNode_Body) / duration;
        // The first fifth of the landing clip must have played: for a clip of 2 seconds, running
        // starts after 0.4 seconds.
        if (!(played > 0.2f)) return false;
    }
    RequestState(kHeroState_Run);
    return true;
}

// Turns the hero towards wantedUp and returns true only on a frame where the axis is set exactly.
// Until then it just sets an angular velocity and leaves the turning to physics, so it has to be
// called every frame.
bool BaseHeroVK::UpdateUpByVel(float dt, const BXVector3& wantedUp) {
    BXVector3 right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &right, &up, &at, nullptr);
    const float angle = MathUtil::Get3DVectorAngle(up, wantedUp);
    const float rate = ParamF32(kParam_AirTurnSpeed, kAirStatesTurnSpeed) * kAirStatesDegToRad;
    const float step = rate * (std::isfinite(dt) ? dt : 0.0f);
    // When the rest of the angle fits into one step it is set directly, which avoids swinging past
    // the goal. At 360 degrees per second and a step of 0.02 seconds, that is the last 7.2
    // degrees. An angle that is not finite is settled the same way.
    if (step >= angle || !std::isfinite(angle)) {
        // Without this the spin set on earlier frames would carry the hero on past the upright
        // position.
        if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
        BXMatrix3 ori;
        ori.FromUpAndWantedAt(wantedUp, at);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &ori.row[1], &ori.row[2], nullptr);
        return true;
    }
    BXVector3 axis = up.Cross(wantedUp);
    BXVector3 w;
    if (axis.SquaredLength() > 0.000001f) {
        axis.Normalize();
        w = axis * rate;
    } else {
        // With opposite axes, such as up (0, -1, 0) and wanted (0, 1, 0), the cross product is
        // zero and gives no axis to turn about. The hero's right axis is used instead, at four
        // times the rate, to get him out of that position.
        w = right * (rate * 4.0f);
    }
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetAngularVelocity(kGameObjHandle_Self, nullptr, w);
    return false;
}

void BaseHeroVK::SnapOnGround() {
    if (gpAPIGameObj == nullptr) return;
    BXVector3 pos;
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
    // Starting 1 above the origin still finds the ground when the hero has sunk slightly into it.
    // The ray of 6 therefore reaches 5 below him; with no hit in that range he stays where he is.
    const BXVector3 origin = pos + BXVector3(0.0f, 1.0f, 0.0f);
    PSRayIntersectionOut out;
    if (PhysicUtil::Raycast(origin, BXVector3(0.0f, -6.0f, 0.0f), 0.0f, 0x2000001, 0x2000001, mhSelf, out, 0x200) == 0) {
        return;
    }
    // A bad fraction would otherwise be written into the hero's position.
    if (!std::isfinite(out.fFraction)) return;
    // The fraction is the part of the ray covered before the hit. From a height of 10 the ray
    // starts at 11; a fraction of 0.25 is 1.5 down, so the hero is put at 9.5.
    pos.y = origin.y - 6.0f * out.fFraction;
    gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &pos);
}

void BaseHeroVK::StartLandFXOnEnv() {
    // A material outside the tables uses entry 0, which keeps the lookups in range.
    const uint32_t material = muiGroundMaterial < kLandMaterialCount ? muiGroundMaterial : 0;
    auto pick = [material](const uint32_t* table) {
        // Both 0 and 0xFFFFFFFF mean no entry, and then entry 0 of the same table is used. That
        // entry can be empty too, which is why both results are tested again before use.
        const uint32_t v = table[material];
        return v != 0 && v != 0xFFFFFFFFu ? v : table[0];
    };
    const uint32_t fx = pick(mauiLandFX), sound = pick(mauiLandSounds);
    if (fx != 0 && fx != 0xFFFFFFFFu) {
        // At the hero's feet (its origin).
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &pos);
        FXUtil::StartFxEventPosInWorldThreadSafe(fx, &pos, nullptr, nullptr, false, false, nullptr);
    }
    // Effect and sound are chosen separately, so a material with only one of them still gets that
    // one.
    if (sound != 0 && sound != 0xFFFFFFFFu) {
        FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, sound, 2, 0xFFFFFFFFu, false, 0xFFFFFFFFu, false,
                                BUVector3(0.0f, 0.0f, 0.0f));
    }
}
