// The hurt states of the Hurt (1) group: the small, medium, strong, giant and air reactions, the
// electric and propelled ones, and the fall after a hit. Each leaves through its animation's end
// (BaseHeroVKHurt.cpp) or its timers.
#include <cmath>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "GameAssets/GameLogic/BaseHero/PC/BaseHeroVK.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"
#include "Platform/Os/Log.h"

namespace {

// Runs the hero's reactions to a hit: enter methods start a clip and set up gravity, velocity,
// flags or timers, updates wait for the clip, a timer or the ground, and exits undo part of that
// setup. Strong and giant hits share one update as well as FaceHit, which must follow PlayHurtAnim
// because it reads the clip's length. In that shared update mbHurtCanEnd opens the wait for the
// ground and mfLandingTimer bounds it. The propelled states pass muiPropelledFlags along, so the
// landing knows whether a wall was involved.
constexpr float kHurtPi = 3.14159265f;
constexpr float kHurtForceLimit = 10.0f;  // a forced landing after this long without ground
constexpr float kHurtDyingLimit = 0.5f;   // a dying hero is killed after this long

// Stops the hero dead, so speed from before the hit does not add to the reaction's own movement.
void HurtZeroVelocity() {
    if (gpAPIPhysic != nullptr) gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, BUVector3(0.0f, 0.0f, 0.0f));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The group

void BaseHeroVK::EnterHurt(uint32_t) {
    // A hero already flagged dead skips the medium reaction and goes straight to the death state.
    // The early return leaves the combo data as it was.
    if ((muiHurtFlags & kHurtFlag_Dead) != 0 && GetNextState(0) == kHeroState_HurtMedium) {
        mbDeathFromAnim = false;
        RequestState(kHeroState_FPDeath);
        return;
    }
    ResetComboNodesData(false);
}

void BaseHeroVK::ExitHurt(uint32_t next) {
    // The hit list is emptied on the way out, except toward Attack or one of its child states,
    // which still find its entries.
    if (next != kHeroState_Attack && ParentOf(next) != kHeroState_Attack) mHitList = HitHelper<10>();
}

void BaseHeroVK::PreUpdateHurt(float) {
    // Same diversion as in EnterHurt, but for a death that becomes pending while a medium reaction
    // is already requested: the later request asks for the death state instead.
    if (mbDeathPending && GetPendingState() == kHeroState_HurtMedium) {
        mbDeathFromAnim = false;
        RequestState(kHeroState_FPDeath);
    }
}

// ---------------------------------------------------------------------------------------------
// Small and medium

void BaseHeroVK::EnterHurtSmall(uint32_t) {
    TryPlayGrunt(18, 3);
    HurtZeroVelocity();
    const uint32_t slot = PickHurtSlot(92);
    mbAnimAllowsStateChange = false;
    // Cleared before the clip starts, so a value left by an earlier reaction cannot end this one.
    mbHurtCanEnd = false;
    PlayHurtAnim(slot, 0x18, 0.0f);
    mbVulnerable = false;
}

void BaseHeroVK::UpdateHurtSmall(float dt) { TickHurtAnim(dt); }

void BaseHeroVK::ExitHurtSmall(uint32_t) {
    StartHurtCoolDownTimer(false);
    // Aims the look helper along the hero's present facing, so no older look target stays in it
    // after the reaction. The initial +Z serves when the object API is absent.
    BUVector3 fwd(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &fwd, nullptr);
    mLookHelper.SetLookAt(BXVector3(fwd), BXVector3(0.0f, 1.0f, 0.0f));
    // A negative value marks that no fallback time is running; FaceHit and EnterHurtPropelled test
    // the sign to choose between the fallback length and the clip's real one.
    mfHurtAnimLeft = -1.0f;
}

void BaseHeroVK::EnterHurtMedium(uint32_t) {
    TryPlayGrunt(18, 3);
    mbVulnerable = false;
    HurtZeroVelocity();
    // The variant flag forces slot 100 and bypasses the pick. ExitHurtMedium clears it, so it
    // holds for one reaction.
    const uint32_t slot = mbMediumVariant ? 100 : PickHurtSlot(96);
    mbHurtCanEnd = false;
    PlayHurtAnim(slot, 0x18, 0.2f);
}

void BaseHeroVK::UpdateHurtMedium(float dt) { TickHurtAnim(dt); }

void BaseHeroVK::ExitHurtMedium(uint32_t) {
    StartHurtCoolDownTimer(false);
    mbMediumVariant = false;
    mfHurtAnimLeft = -1.0f;
}

// ---------------------------------------------------------------------------------------------
// Strong and giant

void BaseHeroVK::FaceHit(uint32_t slot) {
    // Turns the hero toward the source of the hit over the length of the clip. Call it after
    // PlayHurtAnim, since both mfHurtAnimLeft and the node's duration must belong to the new clip.
    BUVector3 pos(0.0f, 0.0f, 0.0f), fwd(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &fwd, &pos);
    BUVector3 look;
    // With bit 2 clear the hero looks at the hit's origin; with it set, against the direction of
    // the hurt. A direction of nearly zero length falls back to the current facing.
    if ((muiHurtDataFlags & 0x2u) == 0) {
        look = mvHitOrigin - pos;
    } else {
        look = -mvHurtDirection;
        if (mvHurtDirection.LengthSq() < 1e-12f) look = fwd;
    }
    // Flattening keeps the hero upright. A hit from straight above or below leaves nothing after
    // this, so the length is tested again.
    look.y = 0.0f;
    if (look.LengthSq() < 1e-12f) look = fwd;
    mLookHelper.SetLookAt(BXVector3(look), BXVector3(0.0f, 1.0f, 0.0f));
    const float duration = mfHurtAnimLeft >= 0.0f ? kMissingHurtAnimTime : maAnimTrees[0].GetDuration(kHurtAnimNode);
    // Guards the divisions below: a zero or negative duration would give an infinite or reversed
    // turn speed.
    const float d = duration > 0.0f ? duration : kMissingHurtAnimTime;
    // Slot 106 gets a half turn in its first look value, the others a quarter turn. Speed is angle
    // over duration, so the turn fits the clip: with d = 0.5, pi / d is about 6.28 radians per
    // second and pi / 2 / d about 3.14.
    if (slot == 106) {
        mLookHelper.SetLookZone(kHurtPi, kHurtPi);
        mLookHelper.SetLookMaxSpeed(kHurtPi / d, kHurtPi / d);
    } else {
        mLookHelper.SetLookZone(kHurtPi / 2.0f, kHurtPi);
        mLookHelper.SetLookMaxSpeed(kHurtPi / 2.0f / d, kHurtPi / d);
    }
}

void BaseHeroVK::EnterHurtStrong(uint32_t) {
    const HurtTuning tuning = GetHurtTuning();
    TryPlayGrunt(25, 0);
    SetGravityY(tuning.fStrongGravity);
    mfHurtTimer = tuning.fStrongTime;
    HurtZeroVelocity();
    mbAnimAllowsStateChange = false;
    mbVulnerable = false;
    mucHurtKind = 5;
    PlayHurtAnim(101, 0, 0.0f);
    FaceHit(101);
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        // The factor is 1/75: a hit force of 75 moves the hero by the animation's own distance,
        // 150 by twice that.
        const float s = mfHitForce * 0.013333334f;
        params.vLinearScale = BUVector3(s, s, s);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
    mfLandingTimer = 0.0f;
    mbHurtCanEnd = false;
    // Kind 13 bars recovery; the shared update then skips the step that follows the hurt time.
    mbMayRecover = muiHurtKindWord != 13;
}

// Shared frame step for both heavy reactions. The giant flag adds the camera reset and takes away
// the short limit for a dying hero.
void BaseHeroVK::HurtStrongOrGiantUpdate(float dt, bool giant) {
    TickHurtAnim(dt);
    // 1. The hurt time.
    mfHurtTimer -= dt;
    if (mfHurtTimer <= 0.0f && !mbDeathPending && mbMayRecover && !IsInStunnedMode()) {
        // (The web swing and double jump escapes join with those moves.)
        if (giant && muiGiantCameraSlot != 0 && GetStateCameraSlot(kHeroState_HurtGiant) == muiGiantCameraSlot) {
            mpuiStateCameraSlots[kHeroState_HurtGiant] = 6;
        }
    }
    // 2.
    const GameObjHandle self = mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self;
    mLookHelper.UpdateLook(dt, self, false, false);
    // 3. After the reaction may end: wait for the ground, at most 10 s (0.5 s when dying).
    if (!mbHurtCanEnd) return;
    mfLandingTimer += dt;
    // A dying hero in the giant reaction still gets the 10 s limit; the 0.5 s one applies to the
    // strong reaction.
    const float limit = mbDeathPending && !giant ? kHurtDyingLimit : kHurtForceLimit;
    if (mfLandingTimer <= limit) {
        UpdateGroundDetection();
        CheckLand(0.04f);
        return;
    }
    if (mbDeathPending && !giant) {
        KillHeroData kill;
        kill.uiKind = 2;
        kill.uiTransitionParamsCRC = GameManager::kDefaultDeathParamsCRC;
        kill.ucKeepCamera = 1;
        // The request is copied into a member because KillHero receives its address, which stays
        // valid after this function returns.
        mKillRequest = kill;
        // Cleared before the kill, so a further update in this state does not issue a second one.
        mbDeathPending = false;
        VK_LOG("hero", "F%u %s killed kind 2", camlog::Frame(), LogName());
        GameManager::KillHero(&mKillRequest);
        return;
    }
    // Past the limit without ground, the landing is forced, so the hero cannot hang in the
    // reaction for good.
    RequestState(kHeroState_Land);
}

void BaseHeroVK::UpdateHurtStrong(float dt) { HurtStrongOrGiantUpdate(dt, false); }

void BaseHeroVK::ExitHurtStrong(uint32_t next) {
    // The tuning value is a magnitude; the minus sign makes it pull downward, replacing the
    // gravity set on entry.
    SetGravityY(-GetGravityTuning());
    // When landing comes next, the cool-down is not started here.
    if (next != kHeroState_Land) StartHurtCoolDownTimer(false);
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        // Takes back the force-based scale, so the module does not carry this hit's strength into
        // the next state.
        params.vLinearScale = BUVector3(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
    if (gpAPIPhysic != nullptr && maiPrimitives[0] >= 0) {
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(maiPrimitives[0]), 0x20);
    }
    mbMayRecover = true;
    mfHurtAnimLeft = -1.0f;
}

void BaseHeroVK::EnterHurtGiant(uint32_t) {
    const HurtTuning tuning = GetHurtTuning();
    TryPlayGrunt(25, 0);
    SetGravityY(tuning.fGiantGravity);
    mfHurtTimer = tuning.fGiantTime;
    HurtZeroVelocity();
    mbAnimAllowsStateChange = false;
    mbVulnerable = false;
    mucHurtKind = 6;
    BUVector3 fwd(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &fwd, nullptr);
    // A hurt direction along the facing, or exactly sideways (dot 0), takes 105; one against the
    // facing takes 106, the slot for which FaceHit allows the wider turn.
    const uint32_t slot = mvHurtDirection.Dot(fwd) >= 0.0f ? 105 : 106;
    PlayHurtAnim(slot, 0, 0.0f);
    FaceHit(slot);
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        params.uiFlags |= 0x100;
        // The force stretches the horizontal movement and leaves the vertical alone: force 3 gives
        // a scale of (3, 1, 3).
        params.vLinearScale = BUVector3(mfHitForce, 1.0f, mfHitForce);
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
    mfLandingTimer = 0.0f;
    mbHurtCanEnd = false;
    mbMayRecover = muiHurtKindWord != 13;
}

void BaseHeroVK::UpdateHurtGiant(float dt) { HurtStrongOrGiantUpdate(dt, true); }

void BaseHeroVK::ExitHurtGiant(uint32_t) {
    if (gpAPIPhysic != nullptr && maPhysicModules[0] != 0) {
        PSMoveByAnimationParams params;
        gpAPIPhysic->ModuleGetParams(maPhysicModules[0], &params);
        params.uiFlags &= ~0x100u;
        gpAPIPhysic->ModuleSetParams(maPhysicModules[0], &params);
    }
    if (gpAPIPhysic != nullptr && maiPrimitives[0] >= 0) {
        gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, uint32_t(maiPrimitives[0]), 0x20);
    }
    if (muiGiantCameraSlot != 0 && GetStateCameraSlot(kHeroState_HurtGiant) == muiGiantCameraSlot) {
        mpuiStateCameraSlots[kHeroState_HurtGiant] = 6;
    }
    muiGiantCameraSlot = 0;
    mfHurtAnimLeft = -1.0f;
}

// ---------------------------------------------------------------------------------------------
// Air and the fall after a hit

void BaseHeroVK::EnterHurtAir(uint32_t previous) {
    TryPlayGrunt(18, 3);
    mucHurtKind = 3;
    // The state table may hold fewer entries than there are states, so the index is checked before
    // the camera slot is written.
    if (kHeroState_HurtAir < muiStateTableCount) {
        uint32_t slot = 6;
        // The camera follows what the hero was doing: 7 out of a web swing, 8 out of a state
        // carrying flag 0x2000, otherwise 6. The range test on previous protects the flag lookup.
        if (previous == kHeroState_WebSwing || previous == kHeroState_WebSwingOut) {
            slot = 7;
        } else if (previous < kHeroState_Count && (GetPlayerStateFlags(previous) & 0x2000) != 0) {
            slot = 8;
        }
        mpuiStateCameraSlots[kHeroState_HurtAir] = slot;
    }
    PlayHurtAnim(112, 3, 0.0f);
    mbVulnerable = false;
    mbAnimAllowsStateChange = false;
    mfLandingTimer = 0.0f;
}

// Unlike the strong update, this looks for the ground from the first frame and does not wait for
// mbHurtCanEnd.
void BaseHeroVK::UpdateHurtAir(float dt) {
    TickHurtAnim(dt);
    UpdateGroundDetection();
    CheckLand(0.04f);
}

void BaseHeroVK::ExitHurtAir(uint32_t next) {
    if (next != kHeroState_Land) StartHurtCoolDownTimer(false);
    mbAnimAllowsStateChange = true;
    mfHurtAnimLeft = -1.0f;
}

void BaseHeroVK::EnterHurtFall(uint32_t) {
    TryPlayGrunt(18, 3);
    PlayHurtAnim(60, 0, 0.0f);
    // Must come after PlayHurtAnim, which may have set a fallback time.
    mfHurtAnimLeft = -1.0f;  // the fall lasts until the ground, not the animation
}

void BaseHeroVK::UpdateHurtFall(float) {
    UpdateGroundDetection();
    CheckLand(0.04f);
}

// ---------------------------------------------------------------------------------------------
// Electric

void BaseHeroVK::EnterHurtElectric(uint32_t) {
    HurtZeroVelocity();
    // Zero gravity together with the zero velocity holds the hero where the shock caught him, even
    // in mid-air.
    SetGravityY(0.0f);
    mfElectricTimer = GetHurtTuning().fElectricTime;
    TryPlayGrunt(19, 3);
    PlayHurtAnim(mbElectricWhileCrawling ? 114 : 113, 0, 0.0f);
    mfHurtAnimLeft = -1.0f;  // the timer ends the state
}

void BaseHeroVK::UpdateHurtElectric(float dt) {
    mfElectricTimer -= dt;
    if (mfElectricTimer < 0.0f) RequestState(kHeroState_HurtElectricRecover);
}

void BaseHeroVK::EnterHurtElectricRecover(uint32_t) {
    mfElectricTimer = GetHurtTuning().fElectricRecover;
    if (gpAPIGameObj != nullptr && mauiTimers[2] != 0) {
        // Reset before start, so the timer runs its full length even if an earlier shock had left
        // it partly used. A zero handle means there is no timer.
        gpAPIGameObj->TimerReset(mauiTimers[2]);
        gpAPIGameObj->TimerStart(mauiTimers[2]);
    }
    muiHurtFlags &= ~kHurtFlag_AcceptAnyAttacker;
    BUVector3 fwd(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &fwd, nullptr);
    if (gpAPIPhysic != nullptr) {
        // Sends the hero off along his facing: the velocity is set outright first, then the force
        // adds to it.
        gpAPIPhysic->SetLinearVelocity(kGameObjHandle_Self, nullptr, fwd);
        gpAPIPhysic->ApplyForce(kGameObjHandle_Self, nullptr, fwd * 2000.0f);
    }
}

void BaseHeroVK::UpdateHurtElectricRecover(float dt) {
    mfElectricTimer -= dt;
    const bool crawl = (muiStateFlags & 0x20) != 0;
    // The stick out of rest ends the recovery early (the crawl-to-swing and web swing checks join
    // with those moves).
    float x = 0.0f, y = 0.0f;
    const bool stick = GetAnalogInput(&x, &y, kInputMoveX, kInputMoveY) > 0.1f;
    // Recovery goes on while time remains and the stick is within 0.1 of rest. A crawling hero
    // skips the ground test, and later returns to the crawl idle instead of the standing one.
    if (mfElectricTimer >= 0.0f && !stick) {
        if (!crawl) UpdateGroundDetection();
        return;
    }
    RequestState(crawl ? kHeroState_CrawlIdle : kHeroState_Idle);
}

void BaseHeroVK::ExitHurtElectricRecover(uint32_t) {}

// ---------------------------------------------------------------------------------------------
// Propelled

void BaseHeroVK::EnterHurtPropelled(uint32_t) {
    EndMainAbilityForHurt();
    BUVector3 fwd(0.0f, 0.0f, 1.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, &fwd, nullptr);
    PlayHurtAnim(fwd.Dot(mvPropelledDir) > 0.0f ? 117 : 116, 16, 0.1f);
    const float duration = mfHurtAnimLeft >= 0.0f ? kMissingHurtAnimTime : maAnimTrees[0].GetDuration(kHurtAnimNode);
    const float d = duration > 0.0f ? duration : kMissingHurtAnimTime;
    // Looks back against the flight, toward where the hero was thrown from.
    mLookHelper.SetLookAt(BXVector3(-mvPropelledDir), BXVector3(0.0f, 1.0f, 0.0f));
    mLookHelper.SetLookZone(kHurtPi / 2.0f, kHurtPi);
    mLookHelper.SetLookMaxSpeed(kHurtPi / 2.0f / d, kHurtPi / d);
    // Plain assignment drops bits 2 and 4 left by an earlier throw. Bit 1 turns the look on, 2
    // records the wall, 4 enables the ground test.
    muiPropelledFlags = 1;
}

void BaseHeroVK::UpdateHurtPropelled(float dt) {
    TickHurtAnim(dt);
    if ((muiPropelledFlags & 1) != 0) mLookHelper.UpdateLook(dt, mhSelf != kInvalidGameObjHandle ? mhSelf : kGameObjHandle_Self, false, false);
    // The ground is probed only once bit 4 is set. The threshold is far larger than the wall's
    // 0.068: at a reading of 2 this state already asks for the landing, while the wall state keeps
    // waiting.
    if ((muiPropelledFlags & 4) != 0 && UpdateGroundDetection() < 3.075f) RequestState(kHeroState_HurtPropelledLand);
}

void BaseHeroVK::ExitHurtPropelled(uint32_t) {
    mbMainAbilityAllowed = true;
    mfHurtAnimLeft = -1.0f;
}

void BaseHeroVK::EnterHurtPropelledInWall(uint32_t) {
    // Withdrawn again here because leaving the propelled state allows the ability.
    mbMainAbilityAllowed = false;
    PlayHurtAnim(121, 16, 0.1f);
    // Added with |= so bit 1 survives. Bit 2 later selects clip 123 for the landing instead of
    // 120.
    muiPropelledFlags |= 2 | 4;
}

void BaseHeroVK::UpdateHurtPropelledInWall(float dt) {
    TickHurtAnim(dt);
    if ((muiPropelledFlags & 4) != 0 && UpdateGroundDetection() < 0.068f) RequestState(kHeroState_HurtPropelledLand);
}

void BaseHeroVK::ExitHurtPropelledInWall(uint32_t) {
    mbMainAbilityAllowed = true;
    mfHurtAnimLeft = -1.0f;
}

void BaseHeroVK::EnterHurtPropelledLand(uint32_t) {
    mbMainAbilityAllowed = false;
    PlayHurtAnim((muiPropelledFlags & 2) != 0 ? 123 : 120, 16, 0.1f);
}

void BaseHeroVK::UpdateHurtPropelledLand(float dt) { TickHurtAnim(dt); }

void BaseHeroVK::ExitHurtPropelledLand(uint32_t) {
    mbMainAbilityAllowed = true;
    mfHurtAnimLeft = -1.0f;
}
