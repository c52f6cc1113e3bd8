// The Ostral hero: set-up, its evade mode, the evades and clones, movement and web shots.
#include "GameAssets/GameLogic/BaseOstral/PC/VKOstral.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICurve.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/Modules/PSCharacterModules.h"
#include "Engine/Physic/NarrowPhase/PSManifold.h"
#include "Engine/Physic/PSColModelBC.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/BulletManager.h"
#include "GameAssets/GameLogic/BaseGameplay/CostumeManager.h"
#include "GameAssets/GameLogic/BaseGameplay/HUD/HUDVelkarSense.h"
#include "GameAssets/GameLogic/BaseGameplay/SpecialAbilitySystem/SpecialAbilityManager.h"
#include "GameAssets/GameLogic/BaseOstral/Objects/VKOEvadeTrailClone.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/GameplayObjects/EvadeClone.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Used where an index or CRC is absent: lookups yield it when their engine interface is missing,
// and code compares against it before using an animation, curve or trail index.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t k3dType = 258;
constexpr uint32_t kEmitterType = 259;
constexpr uint32_t kAnimType = 23;
constexpr uint32_t kCurveType = 27;
constexpr uint32_t kAnimCueEnd = 0;
constexpr uint32_t kOwnAnimFirst = 189;  // run, run-fast and idle replacements: 189, 190, 191
// Both bits must be set in an object's group mask for it to count as an enemy. The tests compare
// the masked value with the whole constant, so one matching bit is not enough.
constexpr uint32_t kGroupEnemyMask = 0x20000u | 0x20u;
constexpr uint32_t kDamperDropGroup = 14;
constexpr uint32_t kFlagNoGrab = 0x40000u;
// Added to the player state flags while the evade mode runs and the grounded hero is moving; see
// GetPlayerStateFlags.
constexpr uint32_t kFlagFastInMode = 0x80000u;

BUVector3 U(const BXVector3& v) { return BUVector3(v.x, v.y, v.z); }
BXVector3 X3(const BUVector3& v) { return BXVector3(v.x, v.y, v.z); }

// A random fraction from 0 to 1, both ends included: the remainder runs from 0 to 32767 and is
// divided by 32767. Without the utility interface it gives the middle, 0.5, so scaled offsets land
// halfway between their limits.
float Rand01() { return gpAPIUtil != nullptr ? float(gpAPIUtil->Rand() % 32768u) / 32767.0f : 0.5f; }

// True only for a valid handle whose object is not killed. A true result also proves gpAPIGameObj
// is set, which callers rely on when they use that pointer right after the test.
bool Alive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }

}  // namespace

// Puts every animation entry and ring slot into its empty state before any lookup. InitEvadeClones
// fills just the slots that still hold the invalid handle, so a slot left uninitialised here would
// be mistaken for a live clone.
VKOstral::VKOstral(void* paramData) : DemoHeroVK(paramData, kStateOstral_Count, "VKOstral") {
    for (auto& set : mauiEvadeAnims) {
        for (uint32_t& a : set) a = kNone;
    }
    for (GameObjHandle& h : mahRingA) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mahRingB) h = kInvalidGameObjHandle;
    for (GameObjHandle& h : mahRingC) h = kInvalidGameObjHandle;
    // The evade state adds just an exit handler, which forgets the stored evade type. The hold
    // state brings its own update, enter and exit.
    SetStateFn(kState_Evade, nullptr, nullptr, StateFn(&VKOstral::ExitEvade), nullptr, nullptr, nullptr, kHeroState_None);
    SetStateFn(kState_MainOffenseHold, UpdateFn(&VKOstral::UpdateMainOffenseHold), StateFn(&VKOstral::EnterMainOffenseHold),
               StateFn(&VKOstral::ExitMainOffenseHold), nullptr, nullptr, nullptr, kHeroState_Attack);
    // The base's pre-update and pre-enter hooks again, keeping the other event pointers.
    if (gpAPILogic != nullptr) {
        BaseObjectUpdateFn before = nullptr, after = nullptr;
        BaseObjectStateFn beforeEnter = nullptr, afterEnter = nullptr, beforeExit = nullptr, afterExit = nullptr;
        // The setter takes all six pointers at once, so the current ones are read first and the
        // four that are not replaced are handed back as they were.
        gpAPILogic->GetStateEventPointers(&before, &after, &beforeEnter, &afterEnter, &beforeExit, &afterExit);
        gpAPILogic->SetStateEventPointers(UpdateFn(&VKOstral::PreStateUpdate), after, StateFn(&VKOstral::PreEnter), afterEnter,
                                          beforeExit, afterExit);
    }
}

// An active hero is shut down through Deactivate, which also ends a running evade mode. The sense
// display is switched off again afterwards so that an inactive hero leaves it off too.
VKOstral::~VKOstral() {
    if (mbActive) VKOstral::Deactivate();
    HUDVelkarSense::SetLocalVelkarSense(false);
}

// The base is set up first, then player registration, clones and resource lookups.
// InitMainAbilityData comes last and leaves the evade mode off with no stored evade type.
void VKOstral::Init() {
    DemoHeroVK::Init();
    // The arena's stand-in takes player 0 when free; this hero is its own universe's.
    if (muiUniverse != 0 && mhSelf != kInvalidGameObjHandle && PlayerData::GetPlayerGameObj(0) == mhSelf) {
        // Registering the invalid handle frees slot 0. Without it a hero of another universe would
        // stay listed as player 0 as well as under its own number after RegisterHero.
        PlayerData::RegisterHero(kInvalidGameObjHandle, 0);
    }
    RegisterHero();
    mfSpeedFactor = 1.0f;
    InitEvadeClones();
    muiSpeedCurve = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kCurveType, kSpeedCurve) : kNone;
    for (uint32_t i = 0; i < 7; ++i) {
        mauiMotionTrails[i] = gpAPI3dObj != nullptr ? gpAPI3dObj->FindMotionTrailIndexFromCRC(kGameObjHandle_Self, nullptr, kMotionTrailCRCs[i])
                                                    : kNone;
    }
    // The evade animations: five hint sets and five clone sets of the four directions, and the
    // two web-shot clone animations.
    for (uint32_t set = 0; set < 5; ++set) {
        // Rows alternate between hints and clones: zero-based set s uses row 2s for the hero's
        // hint and 2s + 1 for the clone. For s = 2 and dir = 3, OstralEvadeHint3_3 goes to row 4
        // and OstralEvadeClone3_3 to row 5. DoEvade and PlayCloneEvadeAnim index with the
        // one-based set, hence their set - 1.
        for (uint32_t dir = 0; dir < 4; ++dir) {
            char name[48];
            std::snprintf(name, sizeof name, "OstralEvadeHint%u_%u", set + 1, dir);
            mauiEvadeAnims[2 * set][dir] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, BUCRCGenerate(name)) : kNone;
            std::snprintf(name, sizeof name, "OstralEvadeClone%u_%u", set + 1, dir);
            mauiEvadeAnims[2 * set + 1][dir] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, BUCRCGenerate(name)) : kNone;
        }
    }
    const char* shots[2] = {"OstralWebShotCloneStand", "OstralWebShotCloneMove"};
    for (uint32_t i = 0; i < 2; ++i) {
        mauiWebShotCloneAnims[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kAnimType, BUCRCGenerate(shots[i])) : kNone;
    }
    InitMainAbilityData();
}

// Runs from both Init and Activate, so it must be repeatable: slots that already hold a clone are
// kept and only empty ones are copied. Rings A and B share one template, while ring C copies the
// trail template.
void VKOstral::InitEvadeClones() {
    if (gpAPIGameObj == nullptr) return;
    if (mhEvadeDecoy == kInvalidGameObjHandle) mhEvadeDecoy = gpAPIGameObj->FindGameObjFromCRC(k3dType, kDecoyObject);
    const GameObjHandle clone = gpAPIGameObj->FindGameObjFromCRC(k3dType, kCloneTemplate);
    const GameObjHandle trail = gpAPIGameObj->FindGameObjFromCRC(k3dType, kTrailTemplate);
    PSPhysicParams physics;
    physics.vGravity = BUVector3(0.0f, -10.0f, 0.0f);
    physics.fDeactivationTime = 0.0f;
    physics.fLinearSleepSpeed = 0.8f;
    physics.fAngularSleepSpeed = 1.0f;
    physics.fFriction = 0.75f;
    physics.fContactLimit = FLT_MAX;
    for (uint32_t i = 0; i < kRingA && clone != kInvalidGameObjHandle; ++i) {
        if (mahRingA[i] != kInvalidGameObjHandle) continue;
        mahRingA[i] = gpAPIGameObj->Copy(clone, nullptr, nullptr, 0);
        if (mahRingA[i] != kInvalidGameObjHandle && gpAPIPhysic != nullptr) {
            // Only ring A's clones are given these physics parameters and a mass, and only when
            // the copy has just been made; an existing clone keeps what it got the first time.
            gpAPIPhysic->SetPhysicParams(mahRingA[i], nullptr, physics);
            gpAPIPhysic->SetMass(mahRingA[i], nullptr, 2.0f);
        }
    }
    for (uint32_t i = 0; i < kRingB && clone != kInvalidGameObjHandle; ++i) {
        if (mahRingB[i] == kInvalidGameObjHandle) mahRingB[i] = gpAPIGameObj->Copy(clone, nullptr, nullptr, 0);
    }
    for (uint32_t i = 0; i < kRingC && trail != kInvalidGameObjHandle; ++i) {
        if (mahRingC[i] == kInvalidGameObjHandle) mahRingC[i] = gpAPIGameObj->Copy(trail, nullptr, nullptr, 0);
    }
    // No clone is counted as out after a new set-up. A count surviving from before a deactivation
    // could otherwise keep CanStart false, since it drops only when a clone reports done.
    mRingA.uiActive = mRingB.uiActive = mRingC.uiActive = 0;
}

// Resets the mode's fields directly instead of going through TriggerMainAbility, so no end effect
// plays and no camera property is touched.
void VKOstral::InitMainAbilityData() {
    mbEvadeMode = false;
    SetMainAbilityActive(false);
    mucOwnFlags = uint8_t(mucOwnFlags & ~(kOwn_RunSet | kOwn_Hypershot));
    mhModeFx = kInvalidGameObjHandle;
    mRingA.uiNext = 0;
    mRingC.uiNext = 0;
    mfCloneCooldown = 0.0f;
    mRingB.uiNext = 0;
    mucStoredEvadeType = ostral::kEvadeType_Stored;
}

void VKOstral::RegisterHero() {
    // A universe number outside the player table is refused here, before it can be used as a
    // registration slot.
    if (mhSelf == kInvalidGameObjHandle || muiUniverse >= PlayerData::kHeroCount) return;
    PlayerData::RegisterHero(mhSelf, muiUniverse);
}

// Dresses the web-shot clones of ring B and the trail clones of ring C, each with its own last
// argument. Ring A is left out. Empty slots are skipped.
void VKOstral::ApplyCostumeToRings() {
    for (GameObjHandle h : mahRingB) {
        if (h != kInvalidGameObjHandle) CostumeManager::ApplyCurrentCostume(muiUniverse, h, 2);
    }
    for (GameObjHandle h : mahRingC) {
        if (h != kInvalidGameObjHandle) CostumeManager::ApplyCurrentCostume(muiUniverse, h, 3);
    }
}

void VKOstral::Activate(RespawnInfo* respawn) {
    DemoHeroVK::Activate(respawn);
    // The clones must exist before the costume is applied, because ApplyCostumeToRings passes over
    // empty slots.
    InitEvadeClones();
    HUDVelkarSense::SetLocalVelkarSense(true);
    ApplyCostumeToRings();
}

void VKOstral::Deactivate() {
    // The mode ends before the base deactivates, so its effect, camera property, motion trails and
    // opacity are put back first. Without this an evade mode could outlive the active hero.
    if (mbEvadeMode) TriggerMainAbility(false, true);
    if (mbActive) DemoHeroVK::Deactivate();
    HUDVelkarSense::SetLocalVelkarSense(false);
}

// Accepts only a block whose second word is the expected tag and whose first word gives a size of
// at least 40 bytes. Those two words are copied and checked before the full 40 bytes are read, so
// a shorter block is not read past its end.
void VKOstral::InitCostumeData(const void* visualDataArgs) {
    if (visualDataArgs == nullptr || gpAPILogic == nullptr) return;
    uint32_t words[10] = {};
    std::memcpy(words, visualDataArgs, sizeof(uint32_t) * 2);
    if (words[1] != 0x699400F1u) return;
    uint32_t size = words[0];
    if (size < 40) return;
    std::memcpy(words, visualDataArgs, 40);
    const GameObjHandle health = PlayerData::GetHealthManager(1);
    if (health == kInvalidGameObjHandle) return;
    // The stored words count from zero upgrades: 0 gives a scale of 1.0 and 2 gives 3.0.
    float maxScale = float(words[8] + 1), regenScale = float(words[9] + 1);
    gpAPILogic->SendMessage(health, nullptr, kMsg_SetMaxHealthScale, &maxScale);
    gpAPILogic->SendMessage(health, nullptr, kMsg_SetHealthRegenScale, &regenScale);
}

void VKOstral::InitCamera() {
    DemoHeroVK::InitCamera();
    // The states this class adds start at kState_Evade. The second bound keeps the writes inside
    // the tables allocated for the hero.
    for (uint32_t s = kState_Evade; s < kStateOstral_Count && s < muiStateTableCount; ++s) mpuiStateCameraSlots[s] = 6;
}

// Gives the added states their physics context and switches their gravity entry to 0, then looks
// up the evade primitive. A negative index means there is none, and HandlePhysicPrimCol then
// passes all contacts to the base.
void VKOstral::InitPhysic() {
    DemoHeroVK::InitPhysic();
    for (uint32_t s = kState_Evade; s < kStateOstral_Count && s < muiStateTableCount; ++s) {
        mpuiStateContexts[s] = 7;
        mpucStateGravity[s] = 0;
    }
    if (gpAPIPhysic == nullptr) return;
    miEvadePrimitive = gpAPIPhysic->ColPrimFindIndexFromCRC(kGameObjHandle_Self, nullptr, kEvadePrimitive);
    if (miEvadePrimitive < 0) return;
    const uint32_t prim = uint32_t(miEvadePrimitive);
    gpAPIPhysic->ColPrimCollisionFlagsObjAdd(kGameObjHandle_Self, nullptr, prim, 0x20);
    gpAPIPhysic->ColPrimNoCRFlagsObjAdd(kGameObjHandle_Self, nullptr, prim, 0x20);
    gpAPIPhysic->ColPrimFlagsAdd(kGameObjHandle_Self, nullptr, prim, 0x10);
}

// ---------------------------------------------------------------------------------------------
// Helpers

BXVector3 VKOstral::SelfPos(BXVector3* x, BXVector3* y, BXVector3* z) const {
    // The defaults are the world axes and the origin, so callers still get usable axes when the
    // object interface is missing. Output pointers may be null for axes the caller does not need.
    BUVector3 ax(1.0f, 0.0f, 0.0f), ay(0.0f, 1.0f, 0.0f), az(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->GetPos(kGameObjHandle_Self, nullptr, &ax, &ay, &az, &pos);
    if (x != nullptr) *x = X3(ax);
    if (y != nullptr) *y = X3(ay);
    if (z != nullptr) *z = X3(az);
    return X3(pos);
}

// Turning trails on also lifts a pause, whereas turning them off leaves the pause state alone.
// Trails that were not found are skipped.
void VKOstral::EnableMotionTrails(bool on) {
    if (gpAPI3dObj == nullptr) return;
    for (uint32_t t : mauiMotionTrails) {
        if (t == kNone) continue;
        gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, on, t);
        if (on) gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, false, t);
    }
}

// Starts the effect whose CRC is stored at the given offset of the parameter block; 0 and kNone
// both mean no effect. The handle in keep is written only once an effect has been started, so on
// an early return it holds its previous value.
void VKOstral::PlayParamFx(uint32_t offset, GameObjHandle* keep) {
    const uint32_t crc = ParamU32(offset, kNone);
    if (crc == kNone || crc == 0 || gpAPIGameObj == nullptr) return;
    const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kEmitterType, crc);
    if (fx == kInvalidGameObjHandle) return;
    const GameObjHandle started = FXUtil::StartFxEventPosAtObject(kGameObjHandle_Self, nullptr, fx, 0, false, nullptr, nullptr, nullptr,
                                                                  false, false);
    if (keep != nullptr) *keep = started;
}

bool VKOstral::AbilitySlotReady(uint32_t slot) const {
    if (slot >= SpecialAbilityManager::kTypeCount) return false;
    const uint32_t bar = SpecialAbilityManager::smuiCurrentMainAbilityEnergyHelper;
    // A bar index out of range counts as no energy, so then only an ability with a cost of 0 can
    // be ready. The toggle time must exceed the minimum, not merely equal it, while energy equal
    // to the cost is enough.
    const uint32_t energy = bar < SpecialAbilityManager::kBarCount ? SpecialAbilityManager::smMainAbilityEnergyHelper[bar].GetCurrent() : 0;
    return SpecialAbilityManager::smfAbilityLastToggleTime[slot] > SpecialAbilityManager::smfAbilityMinToggleTime &&
           energy >= SpecialAbilityManager::smuiMainAbilityCost[slot];
}

// ---------------------------------------------------------------------------------------------
// The evade mode

void VKOstral::CheckMainAbility(float dt) {
    // Without the reward the base check is not run at all, so it cannot start the mode from here.
    if (!ChallengeManager::IsRewardOwned(kRewardEvadeMode)) return;
    DemoHeroVK::CheckMainAbility(dt);
}

// Switches the evade mode and does nothing when it is already in the wanted state, so effects and
// camera changes are not applied twice. The block for switching on sets up timers and visuals; the
// other block takes down the effect, the FOV, the trails and the opacity.
void VKOstral::TriggerMainAbility(bool on, bool) {
    if (on == mbEvadeMode) return;
    mbEvadeMode = on;
    // Cleared in both directions so that an evade material still running from before does not
    // carry its timer into the next mode.
    mucOwnFlags = uint8_t(mucOwnFlags & ~kOwn_Material);
    // The camera belongs to the controlled universe when that is 0 or 1; any other value falls
    // back to the hero's own.
    const uint32_t universe = UniverseManager::smuiControlledUniverse < 2 ? UniverseManager::smuiControlledUniverse : muiUniverse;
    const GameObjHandle lens = PlayerData::GetCameraLenseID(universe);
    if (on) {
        mucPendingFakeEvades = 0;
        PlayParamFx(kParam_StartFx, nullptr);
        PlayParamFx(kParam_ModeFx, &mhModeFx);
        CamPropertiesManager::SetPropertyValue(lens, kCamProperty_FOV, kCamPropertyFov, kCamPropertyPriority, kCamPropertyFade,
                                               kCamPropertyFade, FLT_MAX);
        if (sbEnableMTs) EnableMotionTrails(true);
        mfTimeInMode = 0.0f;
        mfEnemyEvadeCooldown = 0.0f;
        mfCloneCooldown = 0.0f;
        mRingB.uiNext = 0;
        mRingB.uiActive = 0;
        // The interval has to be chosen before the countdown is loaded from it. The first trail
        // clone then appears one full interval after the mode starts, for example after 0.15 s
        // with the built-in default.
        SetStateEvadeTrailTiming();
        mfTrailCountdown = mfTrailInterval;
        if (GetCurrentState(0) == kHeroState_ExternalControl && mhController != kInvalidGameObjHandle && gpAPILogic != nullptr) {
            gpAPILogic->PostMessage(mhController, nullptr, kMsg_MainAbilityInExternalControl, &mfTrailInterval, sizeof mfTrailInterval,
                                    kPostQueue_Auto);
        }
    } else {
        if (Alive(mhModeFx) && gpAPILogic != nullptr) gpAPILogic->SendMessage(mhModeFx, nullptr, kMsg_Deactivate, nullptr);
        mhModeFx = kInvalidGameObjHandle;
        // The camera fade message can leave the hero at opacity 0.2 during an evade, and
        // UpdateEvadeMaterial no longer runs once the mode is off, so full opacity is restored
        // here.
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 1.0f);
        CamPropertiesManager::ClearPropertyValue(lens, kCamProperty_FOV, kCamPropertyPriority);
        EnableMotionTrails(false);
        PlayParamFx(kParam_EndFx, nullptr);
    }
    SetMainAbilityActive(on);
    VK_LOG("hero", "F%u %s evade mode %s", camlog::Frame(), LogName(), on ? "on" : "off");
}

// Advances the mode's timers, plays the queued fake evade and adds a periodic one while the hero
// is not idle. Since it returns at once outside the mode, the cooldowns it counts down stand still
// there.
void VKOstral::UpdateMainAbility(float dt) {
    if (!mbEvadeMode) return;
    // A negative, infinite or NaN time step becomes 0. One NaN would otherwise spread into each
    // timer and make its comparisons false from then on.
    const float step = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    mfTimeInMode += step;
    mfEnemyEvadeCooldown -= step;
    mfCloneCooldown -= step;
    if (mucPendingFakeEvades > 0) {
        mfFakeEvadeTimer -= step;
        if (mfFakeEvadeTimer < 0.0f) {
            // This is where an evade queued by TriggerFakeEvade takes place. Passing force as true
            // makes it run now instead of being queued again, and lets its clone ignore the clone
            // cooldown.
            --mucPendingFakeEvades;
            mfFakeEvadeTimer = kFakeEvadeStep;
            TriggerFakeEvade(kInvalidGameObjHandle, true);
        }
    }
    UpdateEvadeMaterial(step);
    const float period = ParamF32(kParam_FakeEvadePeriod, 1.0f);
    // The period comes from the parameter block, so the timer is loaded on the first update rather
    // than at construction.
    if (!mbPeriodicTimerSet) {
        mfPeriodicTimer = period;
        mbPeriodicTimerSet = true;
    }
    // The timer is held, not reset, while the hero is idle: with 0.4 s left when he stops, the
    // next periodic evade comes 0.4 s after he moves again.
    if (GetCurrentState(0) != kHeroState_Idle) {
        mfPeriodicTimer -= step;
        if (mfPeriodicTimer < 0.0f) {
            mfPeriodicTimer = period;
            TriggerFakeEvade(kInvalidGameObjHandle, true);
        }
    }
    LogSpeedFactor();
}

void VKOstral::HandleMainAbilityFullyCharged() { PlayParamFx(kParam_ChargedFx, nullptr); }

// The speed multiplier for the time spent in the mode, 1 outside it. A curve value is used only
// when finite and above 0, so a bad curve cannot stop or reverse the hero.
float VKOstral::SpeedCurveValue() const {
    if (!mbEvadeMode) return 1.0f;
    if (muiSpeedCurve != kNone && gpAPICurve != nullptr) {
        const float v = gpAPICurve->GetYFromXPercent(muiSpeedCurve, mfTimeInMode);
        if (std::isfinite(v) && v > 0.0f) return v;
    }
    // No curve in the level: a straight ramp from 1 to the block's end value.
    const float top = ParamF32(kParam_SpeedMax, 1.5f), ramp = ParamF32(kParam_SpeedRamp, 2.0f);
    // Written as a negated test so that a NaN ramp also ends here, and no division by zero can
    // follow. With the fallback values 1.5 and 2.0, 1 s into the mode gives 1 + 0.5 * 0.5 = 1.25,
    // and from 2 s on it stays at 1.5.
    if (!(ramp > 0.0f)) return top;
    const float t = mfTimeInMode < ramp ? mfTimeInMode / ramp : 1.0f;
    return 1.0f + (top - 1.0f) * t;
}

void VKOstral::LogSpeedFactor() {
    const float c = SpeedCurveValue() * mfSpeedFactor;
    // Logs only after a change of at least 0.05 from the last logged value, which keeps a slow
    // ramp from writing a line on every update.
    if (std::fabs(c - mfLoggedFactor) < 0.05f) return;
    mfLoggedFactor = c;
    VK_LOG("hero", "F%u %s speed factor %.2f", camlog::Frame(), LogName(), double(c));
}

// Both limits are scaled by the same product of mode curve and message-set factor, so the ratio
// between slowest and fastest speed is kept.
void VKOstral::UpdateGroundVelocityFromInput(float minSpeed, float maxSpeed) {
    const float c = SpeedCurveValue() * mfSpeedFactor;
    DemoHeroVK::UpdateGroundVelocityFromInput(minSpeed * c, maxSpeed * c);
}

// Strafing follows the mode's curve alone; the factor set through kMsg_SetSpeedFactor is not
// applied here.
void VKOstral::UpdateGroundStraffVelocityFromInput(float minSpeed, float maxSpeed) {
    const float c = SpeedCurveValue();
    DemoHeroVK::UpdateGroundStraffVelocityFromInput(minSpeed * c, maxSpeed * c);
}

void VKOstral::UpdateMoveAnimSpeed(float dt, float walkSpeed, float runSpeed, bool snap) {
    // In the mode the base works with a fixed run speed of 9, whatever the caller passed.
    DemoHeroVK::UpdateMoveAnimSpeed(dt, walkSpeed, mbEvadeMode ? 9.0f : runSpeed, snap);
}

// kOwn_RunSet records that running was requested during the mode. The first later call that stops
// running, or comes after the mode, clears it and still passes true to the base. So run in the
// mode followed by two stop calls gives the base true, true, false.
bool VKOstral::SetRunAnim(bool run) {
    if (!run || !mbEvadeMode) {
        const bool wasSet = (mucOwnFlags & kOwn_RunSet) != 0;
        mucOwnFlags = uint8_t(mucOwnFlags & ~kOwn_RunSet);
        return DemoHeroVK::SetRunAnim(run || wasSet);
    }
    mucOwnFlags = uint8_t(mucOwnFlags | kOwn_RunSet);
    return DemoHeroVK::SetRunAnim(run);
}

uint32_t VKOstral::GetWantedIdleAnim(uint32_t current) {
    if (mbEvadeMode && gpAPIResource != nullptr) {
        const uint32_t idle = gpAPIResource->FindResourceFromCRC(kAnimType, BUCRCGenerate("VKOstralAnim191"));
        // When the replacement is not in the level, the base's choice is used, so the hero still
        // gets an idle animation.
        if (idle != kNone) return idle;
    }
    return DemoHeroVK::GetWantedIdleAnim(current);
}

uint32_t VKOstral::GetPlayerStateFlags(uint32_t state) {
    // States above 84 are answered here without asking the base: they count as on the ground,
    // except 0xFFFF, which has no flags.
    if (state > 84) return state == 0xFFFFu ? 0u : uint32_t(kPlayerStateFlag_OnGround);
    uint32_t flags = DemoHeroVK::GetPlayerStateFlags(state);
    if (mbEvadeMode && (flags & kPlayerStateFlag_OnGround) != 0 && gpAPIPhysic != nullptr) {
        BUVector3 v(0.0f, 0.0f, 0.0f);
        gpAPIPhysic->GetLinearVelocity(kGameObjHandle_Self, nullptr, v);
        // The squared speed is compared to avoid a square root; 0.5 corresponds to a speed of
        // about 0.71. All three velocity components count, including the vertical one.
        if (v.x * v.x + v.y * v.y + v.z * v.z > 0.5f) flags |= kFlagFastInMode;
    }
    return flags;
}

bool VKOstral::CanBeHurt() {
    if (GetCurrentState(0) == kState_MainOffenseHold) return false;
    return DemoHeroVK::CanBeHurt();
}

// Leaving the evade state forgets its type. DoEvade stores the type so that a further evade begun
// inside the state can reuse it.
void VKOstral::ExitEvade(uint32_t) { mucStoredEvadeType = ostral::kEvadeType_Stored; }

// ---------------------------------------------------------------------------------------------
// Evades

uint32_t VKOstral::GetMatchingEvadeType(uint32_t state) const {
    // The zip flag matters only for the two zip states, and the stored type only when the hero is
    // already in the evade state.
    return ostral::EvadeTypeForState(state, (GetZipFlags() & kZip_Arrived) != 0, mucStoredEvadeType);
}

// The common answer to an attack that missed because of the mode, reached from HandleHit and from
// kMsg_AttackEvaded. The fake evade at its end is only queued, because no enemy is given and force
// is false; UpdateMainAbility plays it later.
void VKOstral::EvadedAttackReaction() {
    GameManager::smuiEvadedAttackCount += 1;
    VK_LOG("hero", "F%u %s evaded count %u", camlog::Frame(), LogName(), unsigned(GameManager::smuiEvadedAttackCount));
    if (SpecialAbilityManager::smhMe != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        uint32_t zero = 0;
        gpAPILogic->SendMessage(SpecialAbilityManager::smhMe, nullptr, kMsg_TryPerfect, &zero);
    }
    TryPlayGrunt(14, 0);
    TryPlayEnemyGrunt(9);
    ActivateEvadeMaterial();
    TriggerFakeEvade(kInvalidGameObjHandle, false);
}

void VKOstral::HandleHit(HitData* hit, HitDataResult* result) {
    if (hit == nullptr || result == nullptr) return;
    result->ucCode = 4;
    // In the mode a hit is turned into an evade and the base does not see it. Effect 15 is the
    // exception and goes through to the base even then.
    if (!mbEvadeMode || hit->uiEffect == 15) {
        DemoHeroVK::HandleHit(hit, result);
        return;
    }
    EvadedAttackReaction();
}

// Answers an enemy touching the hero: a counter hit where allowed, then fake evades. Contacts can
// repeat on successive steps, so the cooldown, 0.3 s by default, lets one through and drops those
// that follow until it has run out.
void VKOstral::HandleEnemyEvade(GameObjHandle enemy, bool) {
    if (mfEnemyEvadeCooldown > 0.0f) return;
    mfEnemyEvadeCooldown = ParamF32(kParam_EnemyEvadeCooldown, 0.3f);
    // A missing or killed enemy gets no counter hit and no message.
    if (GetCurrentState(0) != kHeroState_Idle && Alive(enemy) && gpAPILogic != nullptr && gpAPIGameObj != nullptr) {
        uint32_t enemyFlags = 0;
        gpAPILogic->SendMessage(enemy, nullptr, kMsg_GetPlayerStateFlags, &enemyFlags);
        if ((enemyFlags & kFlagNoGrab) == 0) {
            BXVector3 x;
            const BXVector3 p = SelfPos(&x, nullptr, nullptr);
            BUVector3 e(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(enemy, nullptr, nullptr, nullptr, nullptr, &e);
            const BXVector3 d = X3(e) - p;
            // The decoy goes one unit to the side away from the enemy: an enemy on the +X side
            // puts it at -X. It is then named as the source of the counter hit.
            const float side = d.Dot(x) > 0.0f ? -1.0f : 1.0f;
            if (mhEvadeDecoy != kInvalidGameObjHandle) {
                const BUVector3 at = U(p + x * side);
                gpAPIGameObj->SetPos(mhEvadeDecoy, nullptr, nullptr, nullptr, &at);
            }
            HitData counter;
            counter.uiType = 2;
            counter.iDamage = 1;
            counter.fForce = skfDisplacementFactor;
            counter.uiFlags = 500;
            counter.uiTagValue = 119;
            counter.hAttacker = mhSelf;
            counter.hSource = mhEvadeDecoy;
            // The query is one message buffer: a 4-byte class word followed by the hit record. The
            // enemy overwrites the first word with its class; without an answer it stays kNone,
            // which is not an excluded class.
            uint8_t query[4 + HitData::kWireSize];
            const uint32_t preset = kNone;
            std::memcpy(query, &preset, 4);
            std::memcpy(query + 4, &counter, HitData::kWireSize);
            gpAPILogic->SendMessage(enemy, nullptr, kMsg_GetEnemyMetaClass, query);
            uint32_t enemyClass = kNone;
            std::memcpy(&enemyClass, query, 4);
            if (!ostral::IsCounterExcludedClass(enemyClass)) {
                // The hit in the query has type 2; the type actually sent is decided here, 6 with
                // the reward and 5 without.
                counter.uiType = ChallengeManager::IsRewardOwned(kRewardStrongCounter) ? 6 : 5;
                counter.iDamage = 1;
                gpAPILogic->PostMessage(enemy, nullptr, kMsg_HitData, &counter, HitData::kWireSize, kPostQueue_Auto);
            }
        }
    }
    ActivateEvadeMaterial();
    // The enemy is tested again for each clone, after the messages sent above. A dead one is
    // replaced by the invalid handle, and the evade then draws from all four directions.
    for (uint32_t i = 0; i < skuiNbEnemyEvadeClones; ++i) TriggerFakeEvade(Alive(enemy) ? enemy : kInvalidGameObjHandle, true);
}

void VKOstral::TriggerFakeEvade(GameObjHandle enemy, bool force) {
    BXVector3 x, y;
    const BXVector3 p = SelfPos(&x, &y, nullptr);
    if (enemy == kInvalidGameObjHandle && !force) {
        // The pending count is set to 1, not increased, so several attacks evaded before the next
        // update lead to a single fake evade. A timer still running is left alone, which keeps
        // fresh attacks from delaying it.
        mucPendingFakeEvades = 1;
        if (mfFakeEvadeTimer < 0.0f) mfFakeEvadeTimer = kFakeEvadeStep;
        return;
    }
    const uint32_t draw = gpAPIUtil != nullptr ? gpAPIUtil->Rand() : 0u;
    const uint32_t index = ostral::FakeEvadeIndex(draw, enemy != kInvalidGameObjHandle);
    // The order must match the directions EvadeDirection returns. Index 2 puts the origin one unit
    // along +X, giving a = 1 and b = 0, hence direction 2; index 0 gives b = -1 and direction 0. A
    // reordered entry would play another direction than the one drawn.
    const BXVector3 offsets[4] = {y * -1.0f, y, x, x * -1.0f};
    HitData hit;
    hit.uiType = 2;
    hit.iDamage = 1;
    hit.fForce = 1.0f;
    hit.hAttacker = mhSelf;
    hit.hSource = mhSelf;
    const BXVector3 origin = p + offsets[index];
    hit.afOrigin[0] = origin.x, hit.afOrigin[1] = origin.y, hit.afOrigin[2] = origin.z;
    DoEvade(hit, force, enemy);
}

// Turns a hit's origin into an evade: the hero's state gives the type, the origin's offset on his
// own axes gives the direction, and both select the animations. States without an evade type leave
// everything unchanged.
void VKOstral::DoEvade(const HitData& hit, bool force, GameObjHandle attacker) {
    const uint32_t state = GetCurrentState(0);
    const uint32_t type = GetMatchingEvadeType(state);
    if (type == ostral::kEvadeType_None) return;
    BXVector3 x, y;
    const BXVector3 p = SelfPos(&x, &y, nullptr);
    const BXVector3 d = BXVector3(hit.afOrigin[0], hit.afOrigin[1], hit.afOrigin[2]) - p;
    const uint32_t dir = ostral::EvadeDirection(d.Dot(x), d.Dot(y));
    // Stored before the animation set is looked up, since both the evade state and the log line in
    // PlayCloneEvadeAnim read it.
    mucStoredEvadeType = uint8_t(type);
    const uint32_t set = ostral::EvadeSetForType(type, state == kHeroState_Idle, state == kHeroState_LedgeIdle);
    if (set == 0) return;
    PlayCloneEvadeAnim(set, dir, attacker, force);
    // The hero's hint plays even if the clone was refused by its cooldown or a full ring. Set 1
    // reads row 0 and set 5 reads row 8.
    const uint32_t hint = mauiEvadeAnims[2 * (set - 1)][dir];
    if (hint != kNone) maAnimTrees[0].Play(kHintNode, hint, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f, 3);
}

// Places the next ring A clone at the hero, makes it visible and sends it its start data. A forced
// call skips the cooldown but still obeys the ring's limit, and it restarts the cooldown for later
// unforced calls.
void VKOstral::PlayCloneEvadeAnim(uint32_t set, uint32_t dir, GameObjHandle attacker, bool force) {
    if (!force && mfCloneCooldown > 0.0f) return;
    if (!mRingA.CanStart()) return;  // more than five out: dropped
    mfCloneCooldown = ParamF32(kParam_CloneCooldown, 0.3f);
    // The slot is only peeked at here. The ring is advanced by Take once the start message is
    // posted, so the early return below neither skips a slot nor counts a clone that could never
    // report done.
    const uint32_t slot = mRingA.uiNext % kRingA;
    const GameObjHandle clone = mahRingA[slot];
    if (clone == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    BXVector3 x, y, z;
    BXVector3 p = SelfPos(&x, &y, &z);
    // With an attacker the clone starts one unit behind the hero along his facing axis instead of
    // on top of him.
    if (attacker != kInvalidGameObjHandle) p = p - z;
    const BUVector3 up = U(y), front = U(z), at = U(p);
    gpAPIGameObj->SetPos(clone, nullptr, &up, &front, &at);
    gpAPIGameObj->Activate(clone, nullptr, 1);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(clone, nullptr, 1.0f);
    StartEvadeCloneData start;
    start.uiBone = gpAPI3dObj != nullptr ? gpAPI3dObj->FindBoneIndexFromCRC(clone, nullptr, kCloneBone) : kNone;
    if (Alive(attacker)) {
        // The attacker's own offset is added once the enemies answer it; until then the side
        // distance alone.
        float r = ParamF32(kParam_EvadeSide, 1.5f);
        // The side distance is flipped for one direction: with the default 1.5 the target lies at
        // the attacker plus 1.5 along the hero's X axis, or minus 1.5 for kEvadeDir_Right.
        if (dir == kEvadeDir_Right) r = -r;
        BUVector3 a(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(attacker, nullptr, nullptr, nullptr, nullptr, &a);
        const BXVector3 target = X3(a) + x * r;
        start.afTarget[0] = target.x, start.afTarget[1] = target.y, start.afTarget[2] = target.z;
        start.ucTargetValid = 1;
    }
    start.uiAnim = mauiEvadeAnims[2 * (set - 1) + 1][dir];
    start.hHero = mhSelf;
    gpAPILogic->PostMessage(clone, nullptr, kMsg_StartEvadeClone, &start, sizeof start, kPostQueue_Auto);
    mRingA.Take();
    VK_LOG("hero", "F%u %s evade type %u dir %u clone %s", camlog::Frame(), LogName(), unsigned(mucStoredEvadeType), dir,
           camlog::Name(clone).szText);
}

// Restarts the material's time on each evade but switches the trails off only when it was not yet
// active. UpdateEvadeMaterial turns them on again once the time has run out.
void VKOstral::ActivateEvadeMaterial() {
    mfEvadeMaterialTimer = kEvadeMaterialTime;
    if ((mucOwnFlags & kOwn_Material) == 0) EnableMotionTrails(false);
    mucOwnFlags = uint8_t(mucOwnFlags | kOwn_Material);
}

void VKOstral::UpdateEvadeMaterial(float dt) {
    if ((mucOwnFlags & kOwn_Material) == 0) return;
    mfEvadeMaterialTimer -= dt;
    if (mfEvadeMaterialTimer >= 0.0f) return;
    mucOwnFlags = uint8_t(mucOwnFlags & ~kOwn_Material);
    EnableMotionTrails(true);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Trail clones

void VKOstral::HandlePSRedirectorPostUpdate(void* data) {
    if (mbEvadeMode && data != nullptr) {
        float step = 0.0f;
        // The step is copied out by its offset because the payload arrives as an untyped pointer.
        std::memcpy(&step, static_cast<const uint8_t*>(data) + offsetof(PSRedirector_Update_MsgData, fStep), sizeof step);
        if (std::isfinite(step) && step > 0.0f) {
            const float before = mfTrailCountdown;
            mfTrailCountdown -= step;
            // True when this step passes the end of the countdown. With 0.01 left, a step of 0.016
            // and an interval of 0.15, the countdown becomes -0.006 and then 0.144, so the
            // overshoot is kept and spacing does not drift. At most one clone is added per step; a
            // countdown still below zero adds another on the next.
            if (step > before) {
                mfTrailCountdown += mfTrailInterval;
                // The clone is requested by a message to the hero himself, so it is placed when
                // that message is handled and not inside the physics callback.
                if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_AddTrailClone, nullptr, 0, kPostQueue_Auto);
            }
        }
    }
    DemoHeroVK::HandlePSRedirectorPostUpdate(data);
}

void VKOstral::AddEvadeTrailClone() {
    // Trail clones are not counted as active, so no limit applies and the oldest slot is simply
    // used again. The ring has to be long enough for the lifetime and interval in use, or a clone
    // is restarted before it has faded.
    const uint32_t slot = mRingC.Advance();
    const GameObjHandle clone = mahRingC[slot];
    if (clone == kInvalidGameObjHandle || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    BXVector3 y, z;
    const BXVector3 p = SelfPos(nullptr, &y, &z);
    const BUVector3 up = U(y), front = U(z), at = U(p);
    gpAPIGameObj->SetPos(clone, nullptr, &up, &front, &at);
    TrailCloneStartData start;
    start.fLifetime = mfTrailLifetime;
    start.ucRefresh = (mucHoldFlags & kHold_Refresh) != 0 ? 1 : 0;
    gpAPILogic->PostMessage(clone, nullptr, kMsg_TrailCloneStart, &start, sizeof start, kPostQueue_Auto);
}

// Picks the trail timing for each state entered, since lifetime, interval and pose refresh can
// depend on the state's flags.
void VKOstral::SpecificPreEnter(uint32_t) { SetStateEvadeTrailTiming(); }

void VKOstral::SetStateEvadeTrailTiming() {
    // Must run before the flag is overwritten below: it still describes the timing being left.
    // Clones started with refresh are told to stop following the hero's pose before the new timing
    // applies.
    if ((mucHoldFlags & kHold_Refresh) != 0 && gpAPILogic != nullptr) {
        for (GameObjHandle h : mahRingC) {
            if (h != kInvalidGameObjHandle) gpAPILogic->SendMessage(h, nullptr, kMsg_TrailCloneStopRefresh, nullptr);
        }
    }
    const void* block = GetParamData();
    const ostral::TrailTiming t = ostral::SelectTrailTiming(block, camparams::Reader(block).Size(), kParam_TrailArray,
                                                            kParam_TrailDefault, GetCachedStateFlags());
    mfTrailLifetime = t.fLifetime;
    // The running countdown is not touched, so a changed interval takes effect after the next
    // trail clone.
    mfTrailInterval = t.fInterval;
    mucHoldFlags = uint8_t(t.bRefresh ? mucHoldFlags | kHold_Refresh : mucHoldFlags & ~kHold_Refresh);
}

// ---------------------------------------------------------------------------------------------
// Physics

void VKOstral::HandlePhysicPrimCol(void* data) {
    if (data != nullptr && miEvadePrimitive >= 0 && gpAPIGameObj != nullptr) {
        PhysicPrimCollision_MsgData contact;
        std::memcpy(&contact, data, sizeof contact);
        // Contacts on the evade primitive end here even when the other object is not an enemy; the
        // base sees only those on the hero's other primitives. This path does not ask whether the
        // mode is on.
        if (contact.uiOwnPrimitiveId == uint32_t(miEvadePrimitive)) {
            const GameObjHandle other = contact.hOther;
            if (other != kInvalidGameObjHandle && (gpAPIGameObj->GetGroupMask(other, nullptr) & kGroupEnemyMask) == kGroupEnemyMask) {
                HandleEnemyEvade(other, true);
            }
            return;
        }
    }
    DemoHeroVK::HandlePhysicPrimCol(data);
}

void VKOstral::HandlePSRedirectorUpdate(void* data) {
    if (mbEvadeMode && data != nullptr && gpAPIGameObj != nullptr) {
        auto* msg = static_cast<PSRedirector_Update_MsgData*>(data);
        // The message names two objects, and the side tells which of them is the hero; the other
        // one is tested for being an enemy.
        const GameObjHandle other = msg->uiSide == 2 ? msg->hObjA : msg->hObjB;
        if (other != kInvalidGameObjHandle && (gpAPIGameObj->GetGroupMask(other, nullptr) & kGroupEnemyMask) == kGroupEnemyMask) {
            // The result is set for every enemy contact in the mode, also while HandleEnemyEvade
            // is still in its cooldown and does nothing. The base is skipped for these contacts.
            msg->cResult = 1;
            HandleEnemyEvade(other, true);
            return;
        }
    }
    DemoHeroVK::HandlePSRedirectorUpdate(data);
}

int32_t VKOstral::HandleDamperShouldUpdate(void* data) {
    if (mbEvadeMode && data != nullptr && gpAPIGameObj != nullptr) {
        auto* msg = static_cast<PSDamper_Update_MsgData*>(data);
        const GameObjHandle other = msg->hObjA == mhSelf ? msg->hObjB : msg->hObjA;
        // In the mode a damper update against an object of this group is answered with 0 and does
        // not reach the base.
        if (other != kInvalidGameObjHandle && gpAPIGameObj->GetGroupId(other, nullptr) == kDamperDropGroup) return 0;
    }
    return DemoHeroVK::HandleDamperShouldUpdate(data);
}

// ---------------------------------------------------------------------------------------------
// Web shots

void VKOstral::InitWebshotData() {
    DemoHeroVK::InitWebshotData();
    const GameObjHandle manager = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("BulletManager"))
                                                          : kInvalidGameObjHandle;
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    // Each record is a bullet type followed by how many to register. DeinitWebshotData sends the
    // same two types with a count of 0, so a type added here has to be added there as well.
    const uint32_t regular[2] = {kRegularBullet, skuiVKORegularWebshotRefCount};
    const uint32_t hyper[2] = {kHypershotBullet, skuiVKOHypershotWebshotRefCount};
    gpAPILogic->PostMessage(manager, nullptr, kMsg_RegisterBulletType, regular, sizeof regular, kPostQueue_Auto);
    gpAPILogic->PostMessage(manager, nullptr, kMsg_RegisterBulletType, hyper, sizeof hyper, kPostQueue_Auto);
}

void VKOstral::DeinitWebshotData() {
    DemoHeroVK::DeinitWebshotData();
    const GameObjHandle manager = gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(257, BUCRCGenerate("BulletManager"))
                                                          : kInvalidGameObjHandle;
    if (manager == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    for (uint32_t type : {kRegularBullet, kHypershotBullet}) {
        const uint32_t record[2] = {type, 0};
        gpAPILogic->PostMessage(manager, nullptr, kMsg_UnregisterBulletType, record, sizeof record, kPostQueue_Auto);
    }
}

// While the hypershot flag is set, shots use the hypershot bullet in place of the base's choice.
GameObjHandle VKOstral::GetWebShotReference() {
    if ((mucOwnFlags & kOwn_Hypershot) != 0) return kHypershotBullet;
    return DemoHeroVK::GetWebShotReference();
}

float VKOstral::GetWebshotAnimSpeedMultiplier() {
    const float base = DemoHeroVK::GetWebshotAnimSpeedMultiplier();
    // A hypershot plays its throw 7.5 times as fast as the base asks: 1.2 becomes 9.0.
    return (mucOwnFlags & kOwn_Hypershot) != 0 ? base * 7.5f : base;
}

void VKOstral::WebShotEnded(uint32_t context) {
    // Only context 1 ends a hypershot. The flag is cleared before the base runs, so a further shot
    // begun from there uses the regular bullet and speed.
    if (context == 1) mucOwnFlags = uint8_t(mucOwnFlags & ~kOwn_Hypershot);
    DemoHeroVK::WebShotEnded(context);
}

// Not a pure query: in the air outro with an air web shot set and the input held, it also requests
// the fall state and allows the shot.
bool VKOstral::IsWebShotAllowedState(uint32_t state) {
    if (state == kHeroState_WebStrikeInAirOutro && mbAirWebShot) {
        if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(60, muiInputChannel)) {
            RequestState(kHeroState_Fall);
            return true;
        }
    }
    return DemoHeroVK::IsWebShotAllowedState(state);
}

// The hero's own shot is thrown by the base in every case. During a hypershot, and with the
// reward, a ring B clone is placed beside him as an extra.
void VKOstral::AimAndThrowWebShot(GameObjHandle projectile, GameObjHandle thrower, uint32_t bone, const BXVector3& target, bool aimed) {
    DemoHeroVK::AimAndThrowWebShot(projectile, thrower, bone, target, aimed);
    if ((mucOwnFlags & kOwn_Hypershot) == 0 || !ChallengeManager::IsRewardOwned(kRewardHypershotClones)) return;
    if (!mRingB.CanStart() || gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    const uint32_t slot = mRingB.Take();
    const GameObjHandle clone = mahRingB[slot];
    if (clone == kInvalidGameObjHandle) return;
    BXVector3 x, y, z;
    const BXVector3 p = SelfPos(&x, &y, &z);
    // The two random fractions are drawn separately, so the clone lands anywhere in a rectangle
    // spanned by the hero's facing and right axes.
    const float along = skfMinAtOffset + (skfMaxAtOffset - skfMinAtOffset) * Rand01();
    const float right = skfMinRightOffset + (skfMaxRightOffset - skfMinRightOffset) * Rand01();
    const BUVector3 up = U(y), front = U(z), at = U(p + z * along + x * right);
    gpAPIGameObj->SetPos(clone, nullptr, &up, &front, &at);
    gpAPIGameObj->Activate(clone, nullptr, 1);
    if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(clone, nullptr, 1.0f);
    StartEvadeCloneData start;
    start.uiAnim = mauiWebShotCloneAnims[GetCurrentState(0) == kHeroState_Idle ? 0 : 1];
    start.hHero = mhSelf;
    gpAPILogic->PostMessage(clone, nullptr, kMsg_StartEvadeClone, &start, sizeof start, kPostQueue_Auto);
}

// Throws a hypershot bullet on a clone's behalf. Null data keeps the record's default values, and
// bone 255 selects the hero's own web-shot bone.
void VKOstral::EvadeCloneWebShot(const void* data) {
    EvadeCloneWebShootData shot;
    if (data != nullptr) std::memcpy(&shot, data, sizeof shot);
    const uint32_t bone = shot.uiBone == 255 ? GetBone(kBone_WebShot) : shot.uiBone;
    const GameObjHandle bullet = BulletManager::GetNewBullet(kHypershotBullet);
    if (bullet == kInvalidGameObjHandle) return;
    bool found = false;
    const BXVector3 target = GetWebshotTarget(found, mhSelf, bone, bullet);
    // The base version is called by name. This class's own override could start another clone
    // during a hypershot, which might then ask for a shot in turn and so on.
    DemoHeroVK::AimAndThrowWebShot(bullet, mhSelf, bone, target, found);
}

// ---------------------------------------------------------------------------------------------
// Messages

int32_t VKOstral::HandleMessageImp(uint32_t message, void* data) {
    if (HandleOstralCombatMessages(message, data)) return 1;
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;  // sent: not known
    switch (message) {
        case kMsg_QueryDamperBlock: {  // is the hero evading
            const uint8_t on = mbEvadeMode ? 1 : 0;
            if (data != nullptr) std::memcpy(data, &on, 1);
            return 1;
        }
        case kMsg_RestoreOpacity: {
            const GameObjHandle controlled = PlayerData::GetObjControlled();
            if (controlled != kInvalidGameObjHandle && gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(controlled, nullptr, 1.0f);
            return 1;
        }
        case kMsg_CanBeGrabbed:
            if (mbEvadeMode) {
                const uint8_t no = 0;
                if (data != nullptr) std::memcpy(data, &no, 1);
                return 1;
            }
            break;
        case kMsg_AddTrailClone:
            AddEvadeTrailClone();
            return 1;
        case kMsg_SetSpeedFactor:
            if (data != nullptr && size >= 4) {
                float f = 1.0f;
                std::memcpy(&f, data, 4);
                // A NaN or infinite factor is dropped and the old one kept, because it multiplies
                // the hero's ground speed limits.
                if (std::isfinite(f)) mfSpeedFactor = f;
            }
            return 1;
        case kMsg_CostumeChanged:
            if (data != nullptr && size >= 4) {
                uint32_t universe = kNone;
                std::memcpy(&universe, data, 4);
                // Costume changes of the other universe are ignored. The base is told in either
                // case.
                if (universe == muiUniverse) ApplyCostumeToRings();
            }
            break;
        case kMsg_AttackEvaded:
            EvadedAttackReaction();
            return 1;
        case kAnimCueEnd:
            if (mhPendingKill != kInvalidGameObjHandle && gpAPILogic != nullptr) {
                // The kill is posted and not done inside the animation cue. The handle stays set
                // until that message arrives, and is cleared then even if the object is already
                // gone.
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_KillPendingObject, nullptr, 0, kPostQueue_Auto);
            }
            break;
        case kMsg_KillPendingObject:
            if (Alive(mhPendingKill)) gpAPIGameObj->Kill(mhPendingKill, nullptr);
            mhPendingKill = kInvalidGameObjHandle;
            return 1;
        case kMsg_ProjectileQueryIgnore:
            if (mbEvadeMode) {
                const uint8_t yes = 1;
                if (data != nullptr) std::memcpy(data, &yes, 1);
                // The projectile is told to ignore the hero, and the evade reaction follows as its
                // own message after the query has been answered.
                if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_AttackEvaded, nullptr, 0, kPostQueue_Auto);
                return 1;
            }
            break;
        case kMsg_TargetUpdate:  // the camera's object fade
            // The fade applies only while an evade clone is out and the evade material is active;
            // UpdateEvadeMaterial or the end of the mode restores full opacity.
            if (mRingA.uiActive != 0 && (mucOwnFlags & kOwn_Material) != 0 && gpAPI3dObj != nullptr) {
                gpAPI3dObj->SetObjectOpacity(kGameObjHandle_Self, nullptr, 0.2f);
            }
            break;
        case kMsg_EvadeCloneDone: {
            if (data == nullptr || size < 4) return 1;
            GameObjHandle h = kInvalidGameObjHandle;
            std::memcpy(&h, data, 4);
            bool inA = false;
            // Empty slots hold the invalid handle, so that value is ruled out; otherwise a report
            // with no clone would match an empty slot and lower the count. Ring B is searched only
            // when ring A has no match, and an unknown clone changes nothing.
            for (GameObjHandle c : mahRingA) inA = inA || (c == h && h != kInvalidGameObjHandle);
            if (inA) {
                mRingA.Done();
            } else {
                for (GameObjHandle c : mahRingB) {
                    if (c == h && h != kInvalidGameObjHandle) {
                        mRingB.Done();
                        break;
                    }
                }
            }
            return 1;
        }
        case kMsg_RenewCooldown: {
            // The hero's cooldowns are added renewable and never renewed (byte 4 := 0); the
            // first word 1 is the evade's: its cooldown effect plays.
            if (data != nullptr && size >= 5) {
                uint32_t tag = 0;
                std::memcpy(&tag, data, 4);
                const uint8_t renew = 0;
                std::memcpy(static_cast<uint8_t*>(data) + 4, &renew, 1);
                if (tag == 1) PlayParamFx(kParam_CooldownFx, nullptr);
            }
            return 1;
        }
        case kMsg_EvadeCloneWebShot:
            // A payload too short for the whole record is replaced by null, so the defaults are
            // used and nothing is read beyond its end.
            EvadeCloneWebShot(size >= sizeof(EvadeCloneWebShootData) ? data : nullptr);
            return 1;
        case kMsg_SpecialAbilityStarted: {
            // The type starts at 0, so a message without a payload also switches the mode on.
            uint32_t type = 0;
            if (data != nullptr && size >= 4) std::memcpy(&type, data, 4);
            if (type == 0) TriggerMainAbility(true, false);
            return 1;
        }
        case kMsg_SpecialAbilityChanged:
            // A change of ability ends the running mode before the base handles the message.
            if (mbEvadeMode) TriggerMainAbility(false, false);
            break;
        default:
            break;
    }
    return DemoHeroVK::HandleMessageImp(message, data);
}

GL_LOGIC_FACTORY(VKOstral)
