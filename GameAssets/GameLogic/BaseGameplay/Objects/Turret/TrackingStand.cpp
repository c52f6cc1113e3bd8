// The tracking stand.
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TrackingStand.h"

#include <cmath>
#include <cstring>

#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "GameAssets/GameLogic/BaseGameplay/EnemyGroupManager.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Tentacle/TentacleUtil.h"
#include "GameAssets/GameLogic/BaseGameplay/Objects/Turret/TurretMath.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {
// Runs a gun stand that hides, pops out, aims at the hero and fires, as a state machine over
// BaseStand. The usual round is PopIn, Off, PopOut, WaitingForActivation, PreActive, Active and
// LostHero, driven by range and sight tests, timers and animation ends. Web shots lead into the
// blind states and lethal damage into Dead, until Reset starts over at PopIn. mucTrackingFlags
// carries what must outlast a state, such as being popped out, shielded or dead. Animation handles
// and material indices are looked up at initialisation, so the states play them by index.
constexpr uint32_t kTrackingTypes[3] = {4, 0, 3};
constexpr uint32_t kTrackingOffTypes[3] = {0, 4, 3};
const char* const kTrackingStateNames[TrackingStand::kTrackingStateCount] = {
    "Off", "Active", "PopIn", "PopOut", "WaitingForActivation", "PreActive", "LostHero", "HeroSmoothPaused",
    "WebBlind", "WebBlindIn", "WebBlindLoop", "WebBlindOut", "Dead"};
}  // namespace

TrackingStand::TrackingStand(void* paramData) : BaseStand(kTrackingStateCount, paramData) {
    const trigger::Block data(tentacle::FindBlock(mParams.U32(kOffTrackingData, tentacle::kNone)));
    if (data.U32(4) == kDataType) mTrackingData = data;
    const trigger::Block stand(mTrackingData.Present() ? tentacle::FindBlock(mTrackingData.U32(kDataStandData, tentacle::kNone)) : nullptr);
    // A block of the wrong type is treated like a missing one; the constructor then registers no
    // states and Init kills the object.
    mStandData = trigger::Block(stand.U32(4) == kStandDataType ? stand.Begin() : nullptr);
    // The glow's handles keep the last six entries of the weapon array.
    muiWeaponLimit = kMaxWeapons - 6;
    // The model starts in its popped-out pose; the first Reset goes to PopIn, which clears the
    // flag.
    mucTrackingFlags = kFlag_PoppedOut;
    if (!mStandData.Present()) return;
    SetStateFn(kState_Off, UpdateFn(&TrackingStand::UpdateInactive), nullptr, nullptr);
    SetStateFn(kState_PopIn, nullptr, StateFn(&TrackingStand::EnterPopIn), nullptr);
    SetStateFn(kState_PopOut, nullptr, StateFn(&TrackingStand::EnterPopOut), nullptr);
    SetStateFn(kState_WaitingForActivation, UpdateFn(&TrackingStand::UpdateWaitingForActivation),
               StateFn(&TrackingStand::EnterWaitingForActivation), nullptr);
    SetStateFn(kState_PreActive, UpdateFn(&TrackingStand::UpdatePreActive), StateFn(&TrackingStand::EnterPreActive), nullptr);
    SetStateFn(kState_LostHero, UpdateFn(&TrackingStand::UpdateLostHero), StateFn(&TrackingStand::EnterLostHero), nullptr);
    SetStateFn(kState_HeroSmoothPaused, UpdateFn(&TrackingStand::UpdateHeroSmoothPaused), nullptr, nullptr);
    // Entry, exit and pre-update for blindness sit on kState_WebBlind, which the In, Loop and Out
    // states name as their last argument, so the cocoon handling is written once for all three.
    SetStateFn(kState_WebBlind, nullptr, StateFn(&TrackingStand::EnterWebBlind), StateFn(&TrackingStand::ExitWebBlind), nullptr,
               UpdateFn(&TrackingStand::PreUpdateWebBlind));
    SetStateFn(kState_WebBlindIn, UpdateFn(&TrackingStand::UpdateWebBlindIn), StateFn(&TrackingStand::EnterWebBlindIn), nullptr,
               nullptr, nullptr, nullptr, kState_WebBlind);
    SetStateFn(kState_WebBlindLoop, UpdateFn(&TrackingStand::UpdateWebBlindLoop), StateFn(&TrackingStand::EnterWebBlindLoop),
               nullptr, nullptr, nullptr, nullptr, kState_WebBlind);
    SetStateFn(kState_WebBlindOut, nullptr, StateFn(&TrackingStand::EnterWebBlindOut), nullptr, nullptr, nullptr, nullptr,
               kState_WebBlind);
    SetStateFn(kState_Dead, nullptr, StateFn(&TrackingStand::EnterDead), nullptr);
    mVisualData = sentry::VisualData();
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x3000020);
    // Ranges are measured from this spot, so neither aiming nor a carrier that moves the stand
    // changes them.
    gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, nullptr, nullptr, nullptr, &mvHomePosition);
}

// The cocoon copy is an object of its own and would outlive the stand if it were not killed here.
TrackingStand::~TrackingStand() { mCocoon.Kill(); }

const char* TrackingStand::StateName(uint32_t state) const { return state < kTrackingStateCount ? kTrackingStateNames[state] : nullptr; }

// Reads a tuning value with NaN and infinity turned into 0, so a bad entry cannot spread into
// timers or aiming speeds.
float TrackingStand::Data(uint32_t offset) const {
    const float f = mTrackingData.F32(offset);
    return std::isfinite(f) ? f : 0.0f;
}

// With 0 the warm-up in PreActive ends at its first update with a positive dt.
float TrackingStand::WarmUpTime() const {
    const float w = mStandData.F32(kOffWarmUpTime);
    return std::isfinite(w) ? w : 0.0f;
}

void TrackingStand::Init() {
    // Without both blocks there are no states to run, so the object is removed before
    // BaseStand::Init.
    if (!mTrackingData.Present() || !mStandData.Present()) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
        return;
    }
    if (gpAPI3dObj != nullptr) {
        muiYawBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mTrackingData.U32(kDataYawBone, tentacle::kNone));
        muiPitchBone = gpAPI3dObj->FindBoneIndexFromCRC(kGameObjHandle_Self, nullptr, mTrackingData.U32(kDataPitchBone, tentacle::kNone));
    }
    BaseStand::Init();
    if (gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) {
        PSUpdateFrequencyParams frequency;
        frequency.fDistance0 = 0.0f;
        frequency.fDistance1 = 0.0f;
        gpAPIPhysic->SetPSUpdateFrequency(kGameObjHandle_Self, nullptr, frequency);
    }
    muiActivationState = kState_PopIn;
    InitMatAnims();
    mCocoon.Init(mTrackingData.U32(kDataCocoonBoneA, tentacle::kNone), mTrackingData.U32(kDataCocoonBoneB, tentacle::kNone));
    mucFlags |= kFlag_OwnerMode;
    // Explode replaces the geometry with the broken one; Reset needs this handle to bring the
    // intact one back.
    if (gpAPI3dObj != nullptr) mhOriginalGeometry = gpAPI3dObj->GeometryGet(kGameObjHandle_Self, nullptr);
}

void TrackingStand::InitPhysic() {
    if (gpAPIPhysic != nullptr && gpAPIGameObj != nullptr && gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) {
        const uint32_t n = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < n; ++i) gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, i, 0x200);
    }
    BaseStand::InitPhysic();
}

void TrackingStand::InitMatAnims() {
    maiGlowMaterial[0] = sentry::Material(mTrackingData.U32(kDataGlowMaterialA, tentacle::kNone));
    maiGlowMaterial[1] = sentry::Material(mTrackingData.U32(kDataGlowMaterialB, tentacle::kNone));
    // The order pairs the animations with their material through i / 2: entries 0 and 1 belong to
    // A, 2 and 3 to B. That puts "on" at 0 and 3 and "off" at 1 and 2, which PlayActivationMatAnim
    // relies on.
    const uint32_t anims[4] = {kDataGlowOnA, kDataGlowOffA, kDataGlowOffB, kDataGlowOnB};
    for (uint32_t i = 0; i < 4; ++i) mauiGlowAnim[i] = sentry::MatAnim(maiGlowMaterial[i / 2], mTrackingData.U32(anims[i], tentacle::kNone));
    miShieldMaterial = sentry::Material(mTrackingData.U32(kDataShieldMaterial, tentacle::kNone));
    mhShieldOff = sentry::MatAnim(miShieldMaterial, mTrackingData.U32(kDataShieldOff, tentacle::kNone));
    mhShieldLoop = sentry::MatAnim(miShieldMaterial, mTrackingData.U32(kDataShieldLoop, tentacle::kNone));
    mhShieldOn = sentry::MatAnim(miShieldMaterial, mTrackingData.U32(kDataShieldOn, tentacle::kNone));
}

void TrackingStand::InitAnims() {
    BaseStand::InitAnims();
    sentry::InitStandAnims(mauiAnims);
    // PlayAnim indexes this table, so the numbers 0 to 4 passed by the states are positions in
    // mauiAnims.
    mpAnimTable = mauiAnims;
}

// Puts a dead or used stand back to its start: geometry, shield, target, hit points, target
// registration, glow, and then the PopIn state.
void TrackingStand::Reset() {
    // Has to come before the dead flag is cleared below, since that flag tells whether the
    // geometry was broken.
    if ((mucTrackingFlags & kFlag_Dead) != 0 && gpAPI3dObj != nullptr) gpAPI3dObj->SetGeometry(kGameObjHandle_Self, nullptr, mhOriginalGeometry);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->HierarchyReset(kGameObjHandle_Self, nullptr, true);
    ActivateShield(mTrackingData.U32(kDataShieldAtReset) != 0);
    mucTrackingFlags &= uint8_t(~(kFlag_Dead | kFlag_EngagedOnce));
    const GameObjHandle hero = muiUniverse < 2 ? PlayerData::GetPlayerGameObj(muiUniverse) : kInvalidGameObjHandle;
    // A missing or killed hero leaves the target invalid; InRange then looks for the controlled
    // hero again.
    const bool alive = hero != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(hero, nullptr);
    SetTarget(alive ? hero : kInvalidGameObjHandle, muiUniverse < 2 ? PlayerData::GetHeroAimBone(muiUniverse) : kNoBone);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    muiHitPoints = mTrackingData.U32(kDataHitPoints);
    sentry::RegisterTargets(mTargeting, muiYawBone, kTrackingTypes, 3);
    // EnterActiveImp diverts to Dead while this flag is set, so a reset stand could not fire again
    // without clearing it.
    mucFlags &= uint8_t(~kFlag_Reset);
    PlayActivationMatAnim(false);
    GoTo(kState_PopIn);
}

// ---------------------------------------------------------------------------------------------
// Ranges

bool TrackingStand::InRange(float range) {
    // A stand made before the hero was spawned takes the controlled hero once there is one.
    if (mhTarget == kInvalidGameObjHandle) TakeControlledHero();
    // Refreshes mvTargetPoint as a side effect. With no target point the stand counts as out of
    // range.
    if (!ReadTargetPoint(mvTargetPoint)) return false;
    // Squares are compared to save a root: a target 8 away with range 10 gives 64 < 100. The test
    // is strict, so a range of 0 never matches.
    return (mvTargetPoint - mvHomePosition).LengthSq() < range * range;
}

// The range test runs first: it may pick up the hero as target, it refreshes the target point, and
// when it fails the sight test is skipped.
bool TrackingStand::Valid() { return InRange(Data(kDataActivationRange)) && CanSeeTarget(); }

// Hides the stand again when the target has left the pop range. True means the state change has
// been requested, so the calling update must return at once. It applies in activation mode 1, and
// not to a stand that an action has called out.
bool TrackingStand::CheckPopIn() {
    if ((mucTrackingFlags & kFlag_CalledOut) != 0 || mParams.U32(kOffActivationMode) != 1 || InRange(Data(kDataPopRange))) {
        return false;
    }
    GoTo(kState_PopIn);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Aiming

void TrackingStand::UpdateMovement(float dt) {
    // Without a target point the stand keeps its aim and its current speeds.
    if (!ReadTargetPoint(mvAimPoint)) return;
    auto grow = [dt](float& speed, float top, float accel) {
        // Speed 10 with acceleration 20 and dt 0.5 becomes 20, cut off at the top. A speed already
        // at or above the top is left as it is.
        if (speed < top) speed = std::fmin(speed + accel * dt, top);
    };
    grow(mfYawSpeed, Data(kDataTopYawSpeed), Data(kDataYawAccel));
    grow(mfPitchSpeed, Data(kDataTopPitchSpeed), Data(kDataPitchAccel));
    float yaw = 0.0f, pitch = 0.0f;
    sentry::TurnStand(muiYawBone, muiPitchBone, mvAimPoint, mfYawSpeed, mfPitchSpeed, dt, yaw, pitch);
    // About 0.06 degrees in one update; smaller corrections count as standing still, so the
    // turning cue does not flicker on while the aim is settled.
    if (yaw > 0.001f || pitch > 0.001f) {
        // The handle test keeps the loop from being started again in each turning update.
        if (mhTurnSound == sentry::kNone) mhTurnSound = sentry::PlayCue(mParams.U32(kOffTurnCue, tentacle::kNone));
    } else {
        FXUtil::StopSoundEvent(&mhTurnSound, 3);
    }
}

// ---------------------------------------------------------------------------------------------
// States

void TrackingStand::PlayStandAnim(uint32_t index, uint32_t mode) {
    // A stand without the animation ends it at once.
    if (mauiAnims[index] == sentry::kNone) AnimEnded(index);
    else PlayAnim(index, mode);
}

// Chooses what follows an animation: blind in leads to the loop, blind out and pop out to waiting,
// pop in to Off. The blind loop, index 3, has no follow-up here because its timer ends it.
// PlayStandAnim calls this directly for a missing animation, so the state machine does not get
// stuck on one.
void TrackingStand::AnimEnded(uint32_t index) {
    if (index == 2) GoTo(kState_WebBlindLoop);
    else if (index == 4 || index == 1) GoTo(kState_WaitingForActivation);
    else if (index == 0) GoTo(kState_Off);
}

void TrackingStand::HandleAnimEnd(AnimCueEnd_MsgData* message) {
    if (message == nullptr) return;
    for (uint32_t i = 0; i < sentry::kAnimCount; ++i) {
        // Missing animations are skipped, or a message carrying kNone would match them all.
        if (mauiAnims[i] != sentry::kNone && message->hResource == mauiAnims[i]) AnimEnded(i);
    }
}

// Switches flag 1 on all collision primitives, so a hidden stand can have it off while its physics
// object stays in place.
void TrackingStand::SetCollision(bool on) {
    if (gpAPIPhysic == nullptr || gpAPIGameObj == nullptr || !gpAPIGameObj->HasPhysic(kGameObjHandle_Self, nullptr)) return;
    const uint32_t n = gpAPIPhysic->ColPrimGetNb(kGameObjHandle_Self, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        if (on) gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, i, 1);
        else gpAPIPhysic->ColPrimFlagsRemove(kGameObjHandle_Self, nullptr, i, 1);
    }
}

void TrackingStand::UpdateInactive(float) {
    // In other modes the stand stays hidden until an action calls it out.
    if (mParams.U32(kOffActivationMode) == 1 && InRange(Data(kDataPopRange))) GoTo(kState_PopOut);
}

void TrackingStand::EnterPopIn(uint32_t) {
    // Cleared as the animation starts, so HandleHit refuses hits from this point and not just once
    // the stand is fully hidden.
    mucTrackingFlags &= uint8_t(~kFlag_PoppedOut);
    PlayActivationMatAnim(false);
    FXUtil::StopSoundEvent(&mhPopOutSound, 3);
    PlayStandAnim(0, 16);
    SetCollision(false);
}

void TrackingStand::EnterPopOut(uint32_t) {
    // Set as the animation starts, so the stand can already be hit while it is still coming out.
    mucTrackingFlags |= kFlag_PoppedOut;
    mhPopOutSound = sentry::PlayCue(mParams.U32(kOffPopOutCue, tentacle::kNone));
    PlayStandAnim(1, 16);
    SetCollision(true);
}

void TrackingStand::EnterWaitingForActivation(uint32_t previous) {
    // These two are the states that give up on a target. Arrivals from PopOut or WebBlindOut are
    // no return from an engagement and get neither the cue nor the flag.
    if (previous == kState_PreActive || previous == kState_LostHero) {
        mucTrackingFlags |= kFlag_EngagedOnce;
        PlayActivationMatAnim(false);
        sentry::PlayCue(mTrackingData.U32(kDataReturnCue, tentacle::kNone));
    }
    // Aiming starts slowly again on each entry; UpdateMovement then raises both speeds towards
    // their tops.
    mfYawSpeed = Data(kDataStartYawSpeed);
    mfPitchSpeed = Data(kDataStartPitchSpeed);
}

void TrackingStand::UpdateWaitingForActivation(float dt) {
    if (CheckPopIn()) return;
    if (Valid()) {
        GoTo(kState_PreActive);
        return;
    }
    // An engaged-once stand holds still while waiting.
    if ((mucTrackingFlags & kFlag_EngagedOnce) == 0) UpdateMovement(dt);
}

void TrackingStand::Beep(float dt) {
    mfBeepTimer -= dt;
    if (mfBeepTimer >= 0.0f) return;
    sentry::PlayCue(mTrackingData.U32(kDataBeepCue, tentacle::kNone));
    // Set afresh rather than added to, so one long frame gives one beep and not a burst to catch
    // up.
    mfBeepTimer = kBeepInterval;
}

void TrackingStand::EnterPreActive(uint32_t) {
    PlayActivationMatAnim(true);
    mfStateTimer = WarmUpTime();
    sentry::PlayCue(mTrackingData.U32(kDataWarmCue, tentacle::kNone));
    sentry::PlayCue(mTrackingData.U32(kDataBeepCue, tentacle::kNone));
    mfBeepTimer = kBeepInterval;
    // The fallback until the first update has tested the target.
    muiNextAfterWarmUp = kState_WaitingForActivation;
}

void TrackingStand::UpdatePreActive(float dt) {
    if (CheckPopIn()) return;
    // The timer runs down whether or not the target is valid, so a hero who slips out of view and
    // back does not prolong the warm-up.
    mfStateTimer -= dt;
    Beep(dt);
    // The warm-up runs on to its end; what follows is decided by its last update.
    if (!TargetMainAbilityActive() && Valid()) {
        UpdateMovement(dt);
        muiNextAfterWarmUp = kState_Active;
    } else {
        muiNextAfterWarmUp = kState_WaitingForActivation;
    }
    if (mfStateTimer < 0.0f) GoTo(muiNextAfterWarmUp);
}

void TrackingStand::EnterActiveImp(uint32_t previous) {
    // EnterDead sets this flag, so a late request to fire after death ends in Dead and the base
    // entry does not run.
    if ((mucFlags & kFlag_Reset) != 0) {
        GoTo(kState_Dead);
        return;
    }
    BaseStand::EnterActiveImp(previous);
    sentry::PlayCue(mTrackingData.U32(kDataFireCue, tentacle::kNone));
    // Keeps the stand firing for at least this long after it starts, even if the target slips away
    // at once.
    mfMinActiveTimer = Data(kDataShortestFiring);
}

void TrackingStand::UpdateActiveImp(float dt) {
    // Tested ahead of the minimum firing time, so a pause interrupts the firing straight away.
    if (EnemyGroupManager::smbHeroIsSmoothPaused) {
        GoTo(kState_HeroSmoothPaused);
        return;
    }
    if (CheckPopIn()) return;
    UpdateMovement(dt);
    // While this runs the target's validity is not tested, though CheckPopIn above can still end
    // the firing.
    if (mfMinActiveTimer > 0.0f) {
        mfMinActiveTimer -= dt;
        return;
    }
    if (!Valid()) GoTo(kState_LostHero);
}

void TrackingStand::ExitActiveImp(uint32_t next) {
    // Matches EnterActiveImp: with the flag set the base entry was skipped, so the base exit is
    // skipped too.
    if ((mucFlags & kFlag_Reset) == 0) BaseStand::ExitActiveImp(next);
}

void TrackingStand::UpdateHeroSmoothPaused(float) {
    // Goes through LostHero and not straight to Active, so the hero gets a warm-up's time after
    // the pause before the stand fires.
    if (!EnemyGroupManager::smbHeroIsSmoothPaused) GoTo(kState_LostHero);
}

void TrackingStand::EnterLostHero(uint32_t) {
    mfStateTimer = WarmUpTime();
    sentry::PlayCue(mTrackingData.U32(kDataWarmCue, tentacle::kNone));
    sentry::PlayCue(mTrackingData.U32(kDataBeepCue, tentacle::kNone));
    mfBeepTimer = kBeepInterval;
}

// Waits out the warm-up time with beeps and without aiming, then decides once: a valid target
// resumes fire directly, without a second PreActive; otherwise the stand goes back to waiting. The
// glow stays on meanwhile and is turned off on entering WaitingForActivation.
void TrackingStand::UpdateLostHero(float dt) {
    if (CheckPopIn()) return;
    Beep(dt);
    if (mfStateTimer > 0.0f) {
        mfStateTimer -= dt;
        return;
    }
    GoTo(Valid() ? uint32_t(kState_Active) : uint32_t(kState_WaitingForActivation));
}

void TrackingStand::EnterWebBlind(uint32_t) {
    // Without the test a stand that is not glowing would play its glow-off animation on each web
    // shot that blinds it.
    if ((mucTrackingFlags & kFlag_Glow) != 0) PlayActivationMatAnim(false);
    mhWebBlindSound = sentry::BeginWebBlind(mParams, kOffWebBlindActions, kOffWebBlindCue, mCocoon);
}

void TrackingStand::PreUpdateWebBlind(float) { mCocoon.Follow(); }
// Leaving early, for example by exploding while blinded, would otherwise leave the cocoon behind.
// After a normal end the copy is already gone and this does nothing.
void TrackingStand::ExitWebBlind(uint32_t) { mCocoon.Kill(); }
void TrackingStand::EnterWebBlindIn(uint32_t) { PlayStandAnim(2, 16); }
// Blind time does not run here; the end of the animation moves on to the loop, where the countdown
// starts.
void TrackingStand::UpdateWebBlindIn(float) {}
void TrackingStand::EnterWebBlindLoop(uint32_t) { PlayAnim(3, 1); }

void TrackingStand::UpdateWebBlindLoop(float dt) {
    mfBlindTime -= dt;
    // Shots during the loop raise mfBlindTime in HandleHit, which puts this moment off.
    if (mfBlindTime < 0.0f) GoTo(kState_WebBlindOut);
}

void TrackingStand::EnterWebBlindOut(uint32_t) {
    // The cocoon and the loop cue end as the closing animation starts, not when it finishes.
    sentry::EndWebBlind(mParams, kOffWebBlindOutCue, mCocoon, &mhWebBlindSound);
    PlayStandAnim(4, 16);
}

// Sends the death actions, silences the three sounds whose handles the stand keeps and withdraws
// it as a target. kFlag_Reset stays set until Reset, which also registers the targets again.
void TrackingStand::EnterDead(uint32_t) {
    mParams.SendList(kOffDeathActions);
    mucFlags |= kFlag_Reset;
    FXUtil::StopSoundEvent(&mhPopOutSound, 3);
    FXUtil::StopSoundEvent(&mhTurnSound, 3);
    FXUtil::StopSoundEvent(&mhWebBlindSound, 3);
    sentry::UnregisterTargets(mTargeting, kTrackingOffTypes, 3);
}

// ---------------------------------------------------------------------------------------------
// Shield, glow, hits and death

void TrackingStand::ActivateShield(bool on) {
    // Played with a notification: when the switch-on animation ends, HandleMessage starts the
    // looping one.
    if (on) sentry::PlayMatAnim(miShieldMaterial, mhShieldOn, 4, true);
    else sentry::PlayMatAnim(miShieldMaterial, mhShieldOff, 0, false);
    // The flag follows the request and not the animation, so hits are blocked from the first
    // moment.
    mucTrackingFlags = on ? uint8_t(mucTrackingFlags | kFlag_Shield) : uint8_t(mucTrackingFlags & ~kFlag_Shield);
}

// Plays the glow on both materials, stretched to the warm-up time so that the light is full when
// firing may begin. Just material A's animation notifies the stand.
void TrackingStand::PlayActivationMatAnim(bool on) {
    const float warm = WarmUpTime();
    if (on) {
        mucTrackingFlags |= kFlag_Glow;
        sentry::PlayMatAnim(maiGlowMaterial[0], mauiGlowAnim[0], 0, true, warm);
        sentry::PlayMatAnim(maiGlowMaterial[1], mauiGlowAnim[3], 0, false, warm);
    } else {
        mucTrackingFlags &= uint8_t(~kFlag_Glow);
        sentry::PlayMatAnim(maiGlowMaterial[0], mauiGlowAnim[1], 0, true, warm);
        sentry::PlayMatAnim(maiGlowMaterial[1], mauiGlowAnim[2], 0, false, warm);
    }
}

void TrackingStand::HandleHit(const HitData& hit, HitDataResult& result) {
    // The result is filled in before any return, because HandleMessage forwards it for refused
    // hits too.
    result.uiWord = hit.uiTagValue;
    result.ucCode = HitDataResult::kCode_NotTaken;
    std::memcpy(result.afPosition, hit.afOrigin, 12);
    std::memcpy(result.afDirection, hit.afDirection, 12);
    if ((mucTrackingFlags & kFlag_Dead) != 0 || (mucTrackingFlags & kFlag_PoppedOut) == 0) return;
    const BUVector3 origin(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]);
    const bool hasOrigin = origin.x != 0.0f || origin.y != 0.0f || origin.z != 0.0f;
    // A shield blocks all damage and blindness. A web shot with a position is still reported as
    // taken and shows its impact.
    if ((mucTrackingFlags & kFlag_Shield) != 0) {
        if (hit.uiType == sentry::kWebShotType && hasOrigin) {
            result.ucCode = HitDataResult::kCode_Taken;
            sentry::Impact(mVisualData, origin);
        }
        return;
    }
    result.ucCode = HitDataResult::kCode_Taken;
    if (hit.uiType == sentry::kWebShotType) {
        const uint32_t state = GetCurrentState();
        if (state == kState_Off || state == kState_PopIn) return;
        // The stand is still inside the blindness here, so going to WebBlindIn does not count on
        // the shared entry running again; it is called by hand. The cocoon was killed on entering
        // WebBlindOut, so Create makes a new one.
        if (state == kState_WebBlindOut) {
            // A shot while the blindness ends starts it again: actions, cocoon and cue.
            EnterWebBlind(state);
            mfBlindTime = 0.0f;
            GoTo(kState_WebBlindIn);
        } else if (state < kState_WebBlind || state > kState_WebBlindOut) {
            // Coming from outside blindness the time starts from 0. In WebBlindIn and WebBlindLoop
            // neither branch is taken, so a further shot builds on the time left without
            // restarting the animation.
            mfBlindTime = 0.0f;
            GoTo(kState_WebBlindIn);
        }
        mfBlindTime = turret::GrowBlindness(mfBlindTime, kBlindStep, hit.uiTagValue >= kStrongWebTag, Data(kDataMaxBlind));
        VK_LOG("turret", "F%u %s blind %.2f", camlog::Frame(), mszName, double(mfBlindTime));
        return;
    }
    sentry::Impact(mVisualData, origin);
    // Negative damage counts as 0, so it cannot turn into a huge unsigned number.
    const uint32_t damage = hit.iDamage > 0 ? uint32_t(hit.iDamage) : 0;
    // Compared before subtracting because the points are unsigned and would wrap. With 30 left, 40
    // damage explodes the stand, while 30 leaves it at 0 and the next hit with positive damage
    // destroys it.
    if (muiHitPoints < damage) {
        Explode();
        return;
    }
    muiHitPoints -= damage;
    VK_LOG("turret", "F%u %s damage %u left %u", camlog::Frame(), mszName, damage, muiHitPoints);
}

void TrackingStand::Explode() {
    muiHitPoints = 0;
    // Set before the state change, so further hits are refused at once; Reset also reads it to
    // know that the geometry needs restoring.
    mucTrackingFlags |= kFlag_Dead;
    VK_LOG("turret", "F%u %s explode", camlog::Frame(), mszName);
    sentry::Explode(muiYawBone, mParams.U32(kOffExplosionFX, tentacle::kNone), mVisualData);
    GoTo(kState_Dead);
}

// ---------------------------------------------------------------------------------------------
// Messages and actions

int32_t TrackingStand::HandleMessage(uint32_t message, void* data) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    // Accepts data that is present and long enough. A size of all ones means the length is not
    // known and passes, so just the null test applies then.
    auto fits = [size, data](uint32_t need) { return data != nullptr && (size == 0xFFFFFFFFu || size >= need); };
    switch (message) {
    case kMsg_MaterialAnimEnded:
        if (fits(4)) {
            uint32_t anim = 0;
            std::memcpy(&anim, data, 4);
            // The kNone test matters for a stand without a shield animation, whose missing handle
            // could equal the message's value.
            if (anim == mhShieldOn && anim != sentry::kNone) sentry::PlayMatAnim(miShieldMaterial, mhShieldLoop, 1, false);
        }
        return 1;
    case kMsg_UniverseChanged:
        TakeControlledHero();
        return 1;
    case kMsg_GetTargetBone:
        if (data != nullptr) std::memcpy(data, &muiYawBone, 4);
        return 1;
    case kMsg_SetAggressor:  // the retarget: target handle and bone, passed to every weapon
        if (fits(8)) {
            uint32_t words[2];
            // Copied out because the payload is untyped bytes; word 0 is the target and word 1 its
            // bone.
            std::memcpy(words, data, 8);
            SetTarget(words[0], words[1]);
            // The weapons get the same payload as the stand, so they aim at the target that its
            // range tests use.
            for (uint32_t i = 0; i < muiWeaponCount && gpAPILogic != nullptr; ++i) {
                gpAPILogic->SendMessage(mahWeapons[i], nullptr, kMsg_SetAggressor, data);
            }
        }
        return 1;
    case kMsg_HitData: {
        // A hit shorter than its record is refused.
        if (!fits(HitData::kWireSize)) return 1;
        const HitData hit = HitData::FromBytes(data, HitData::kWireSize);
        HitDataResult result;
        // HandleHit fills the result and may change the state; just then is the answer sent to the
        // attacker and the source.
        HandleHit(hit, result);
        sentry::ForwardHitResult(result, hit, mhSelf);
        return 1;
    }
    default:
        return BaseStand::HandleMessage(message, data);
    }
}

int32_t TrackingStand::HandleAction(DoActionData* data) {
    trigger::Action a;
    if (!trigger::ReadAction(data, a)) return BaseStand::HandleAction(data);
    const bool out = (mucTrackingFlags & kFlag_PoppedOut) != 0;
    switch (a.uiAction) {
    case kAction_StandActive:
        // Set even if the stand is already out, so from then on CheckPopIn no longer hides it for
        // distance.
        mucTrackingFlags |= kFlag_CalledOut;
        // 0 is returned when the stand is already in the wanted position, here and in the Off
        // case, and 1 when a change is started.
        if (out) return 0;
        GoTo(kState_PopOut);
        return 1;
    case kAction_StandOff:
        if (!out) return 0;
        GoTo(kState_PopIn);
        return 1;
    case kAction_StandShieldOn:
        ActivateShield(true);
        return 1;
    case kAction_StandShieldOff:
        ActivateShield(false);
        return 1;
    case kAction_Activate:
        // Target registration follows activation, so a deactivated stand is not offered as a
        // target; the base class then handles the action itself.
        sentry::RegisterTargets(mTargeting, muiYawBone, kTrackingTypes, 3);
        return BaseStand::HandleAction(data);
    case kAction_Deactivate:
        sentry::UnregisterTargets(mTargeting, kTrackingOffTypes, 3);
        return BaseStand::HandleAction(data);
    default:
        return BaseStand::HandleAction(data);
    }
}

GL_LOGIC_FACTORY(TrackingStand)
